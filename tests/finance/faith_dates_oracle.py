#!/usr/bin/env python3
"""Recurrence dates of the finance book, worked out on their own from Python's datetime and the
faith calendar's rules, for every origin day of faith years 181 to 184.

Lines written:
  N start rule n date                  occurrence n of an origin
  O start rule limit until from dates  occurrences up to limit (and until), after from; '-' for none
  R id start rule until                an origin of the upcoming-plan check
  U today id:n:date ...                the plans from tomorrow to one faith year on, by date then id
"""
from datetime import date, timedelta


def year_start(y):
    return date(y + 1843, 3, 20)


def year_of(d):
    g = d.year if d >= date(d.year, 3, 20) else d.year - 1
    return g - 1843


def month_start(y, m):
    if m >= 19:
        return date(y + 1844, 3, 1)
    return year_start(y) + timedelta(days=19 * (m - 1))


def month_end_ex(y, m):
    return month_start(y, m + 1) if m < 19 else year_start(y + 1)


def month_of(d):
    y = year_of(d)
    days = (d - year_start(y)).days
    length = (year_start(y + 1) - year_start(y)).days
    if days <= 341:
        return days // 19 + 1
    if days <= length - 20:
        return 18
    return 19


def shift_years(d, n):
    y, m = year_of(d), month_of(d)
    offset = (d - month_start(y, m)).days
    s = month_start(y + n, m)
    length = (month_end_ex(y + n, m) - s).days
    return s + timedelta(days=min(offset, length - 1))


def nth(start, rule, n):
    if rule == "weekly":
        return start + timedelta(days=7 * n)
    steps = 19 * n if rule == "yearly" else n
    y, m = year_of(start), month_of(start)
    offset = (start - month_start(y, m)).days
    k = m - 1 + steps
    ty, tm = y + k // 19, k % 19 + 1
    first = month_start(ty, tm)
    length = (month_end_ex(ty, tm) - first).days
    return first + timedelta(days=min(offset, length - 1))


def occurrences(start, rule, limit, until=None, after=None):
    out = []
    for n in range(1, 2001):
        d = nth(start, rule, n)
        if d > limit or (until is not None and d > until):
            break
        if after is None or d > after:
            out.append((n, d))
    return out


def text(d):
    return "-" if d is None else d.isoformat()


def main():
    lines = []
    rules = ("weekly", "monthly", "yearly")
    horizon = {"weekly": 60, "monthly": 420, "yearly": 1500}
    day = year_start(181)
    while day < year_start(185):
        for rule in rules:
            for n in (1, 2, 19, 20, 38):
                lines.append(f"N {day} {rule} {n} {nth(day, rule, n)}")
            limit = day + timedelta(days=horizon[rule])
            for until, after in ((None, None), (day + timedelta(days=horizon[rule] // 2), None),
                                 (None, day + timedelta(days=horizon[rule] // 3))):
                dates = ",".join(f"{n}:{d}" for n, d in occurrences(day, rule, limit, until, after))
                lines.append(f"O {day} {rule} {limit} {text(until)} {text(after)} {dates or '-'}")
        day += timedelta(days=1)

    origins = [
        ("w-old", date(2015, 6, 3), "weekly", None),
        ("w-end", date(2025, 1, 1), "weekly", date(2026, 1, 7)),
        ("m-19th", year_start(182) + timedelta(days=18), "monthly", None),
        ("m-intercalary", date(2025, 2, 28), "monthly", None),
        ("m-last", date(2028, 3, 19), "monthly", None),
        ("y-intercalary", date(2028, 2, 29), "yearly", None),
        ("y-old", date(1990, 4, 1), "yearly", date(2030, 1, 1)),
    ]
    for oid, start, rule, until in origins:
        lines.append(f"R {oid} {start} {rule} {text(until)}")
    todays = [date(2025, 3, 19), date(2025, 3, 20), date(2026, 2, 28), date(2027, 3, 1), date(2028, 2, 29),
              date(2028, 3, 19), date(2024, 12, 31)]
    for today in todays:
        end = shift_years(today, 1)
        plans = []
        for oid, start, rule, until in origins:
            plans += [(d, oid, n) for n, d in occurrences(start, rule, end, until, today)]
        plans.sort()
        lines.append(f"U {today} " + (" ".join(f"{oid}:{n}:{d}" for d, oid, n in plans) or "-"))
    print("\n".join(lines))


if __name__ == "__main__":
    main()
