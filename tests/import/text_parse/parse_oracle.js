// Expected results of the text parser, computed by ECMAScript's own regular expressions on the
// inputs of parse_cases.json. Run from this folder after changing the cases:
//   node parse_oracle.js > parse_expected.json
// The patterns are written as JavaScript reads them (non-Unicode mode: \d and \b ASCII, \s the
// Unicode spaces and U+FEFF); only the chapter keyword's closing boundary counts letters and
// digits of every script, which needs the u flag's \p classes.
'use strict';
const fs = require('fs');
const cases = JSON.parse(fs.readFileSync(__dirname + '/parse_cases.json', 'utf8'));

const SENTENCE_ENDS = '.!?\u3002\uFF0E\uFF01\uFF1F\u2026"\u201D\u2019)\u300D\u300F\uFF09\u3011\u300B\u3009';
const OPENERS = '"\u201C\u300C\u300E\uFF08\u300A\u3010\u3014\u3008';
const chapterHeaderRe = new RegExp(
  '^(?:CHAPTER\\s+(?:[IVXLCDM]+|\\d+)|PART\\s+(?:[IVXLCDM]+|\\d+)|제\\s*\\d+\\s*장|제\\s*\\d+\\s*부|FOREWORD|PREFACE|' +
    'INTRODUCTION|EPILOGUE|APPENDIX|머리말|서문|결론|에필로그|부록)(?![\\p{L}\\p{N}_])',
  'iu');
const sectionHeaderRe = /^(?:[IVXLCDM]{1,5}|\d{1,2})\.\s+[A-Z][^.]{0,80}$/;
const pageNumRe = /^\d{1,4}$/;
const hangulRe = /[\uAC00-\uD7AF\u3131-\u318E]/;
const hanKanaRe = /[\u3040-\u30FF\u3400-\u4DBF\u4E00-\u9FFF\uF900-\uFAFF]/;
const endsWithSentenceEnd = new RegExp('[' + SENTENCE_ENDS.replace(/[\]\\^-]/g, '\\$&') + ']\\s*$');

// The import's trim: Unicode white space (U+0085 too) and U+FEFF.
const trim = (s) => s.replace(/^[\s\u0085]+|[\s\u0085]+$/g, '');
const isHeaderLine = (l) => chapterHeaderRe.test(l) || sectionHeaderRe.test(l);

function reflow(text) {
  const lines = text.replace(/\r\n/g, '\n').replace(/\r/g, '\n').split('\n');
  const counts = new Map();
  for (const raw of lines) {
    const t = trim(raw);
    if (t.length >= 1 && t.length <= 59) counts.set(t, (counts.get(t) || 0) + 1);
  }
  const out = [];
  let buffer = '';
  const flush = () => {
    const t = trim(buffer);
    if (t) out.push(t);
    buffer = '';
  };
  for (const raw of lines) {
    const line = trim(raw);
    if (!line) {
      if (buffer && endsWithSentenceEnd.test(buffer)) flush();
      continue;
    }
    if (pageNumRe.test(line)) continue;
    if ((counts.get(line) || 0) >= 3) continue;
    if (isHeaderLine(line)) {
      flush();
      out.push(line);
      continue;
    }
    if (buffer && endsWithSentenceEnd.test(buffer) && OPENERS.includes(line[0])) flush();
    if (!buffer) buffer = line;
    else if (buffer.endsWith('-')) buffer = buffer.slice(0, -1) + line;
    else if (hanKanaRe.test(buffer[buffer.length - 1]) && hanKanaRe.test(line[0])) buffer += line;
    else buffer += ' ' + line;
  }
  flush();
  return out;
}

const ABBREVIATIONS = ['pp', 'p', 'no', 'No', 'vol', 'Vol', 'Mr', 'Mrs', 'Ms', 'Dr', 'St', 'Rev', 'cf', 'etc', 'al',
  'i.e', 'e.g', 'U.S', 'U.S.A', 'N.S.A', 'S.A'];

function splitSentences(paragraph) {
  let t = paragraph;
  for (const a of ABBREVIATIONS) t = t.replace(new RegExp('\\b' + a.replace(/\./g, '\\.') + '\\.', 'g'), a + '\u0001');
  t = t.replace(/(\s[A-Z])\./g, '$1\u0001');
  t = t.replace(/([.!?]["\u201D\u2019]?)\s+(?=["\u201C(A-Z])/g, '$1\u0002');
  t = t.replace(
    /([\u3002\uFF0E\uFF01\uFF1F]+["\u201D\u2019\u300D\u300F\uFF09\u3011\u300B\u3009)]*)\s*(?=[^\s\u3002\uFF0E\uFF01\uFF1F"\u201D\u2019\u300D\u300F\uFF09\u3011\u300B\u3009)])/g,
    '$1\u0002');
  return t.split(/\u0002+/).map((p) => trim(p.replace(/\u0001/g, '.'))).filter((p) => p);
}

function attachCitations(units) {
  const out = [];
  for (const u of units) {
    if (out.length && u.startsWith('(') && u.endsWith(')') && u.length < 200) out[out.length - 1] += ' ' + u;
    else out.push(u);
  }
  return out;
}

function splitUnits(text, mode) {
  if (mode === 'line') return text.replace(/\r\n/g, '\n').replace(/\r/g, '\n').split('\n').map(trim).filter((l) => l);
  const paragraphs = reflow(text);
  if (mode !== 'sentence' && mode !== 'longSentence') return paragraphs;
  const units = [];
  for (const p of paragraphs) {
    if (isHeaderLine(p) || (mode === 'longSentence' && p.length <= 600)) units.push(p);
    else units.push(...splitSentences(p));
  }
  return attachCitations(units);
}

const paragraph = (unit, i) => ({number: String(i + 1), bodyEn: unit.split('\n').map(trim).filter((l) => l).join(' '), bodyKo: ''});

// Localised titles are left as markers for the test to fill in: "<default>" and "<nth:N>".
function parseText(text, detect, mode) {
  const units = splitUnits(text, mode);
  if (!units.length) return [];
  const fallback = () => [{code: 'ch1', titleEn: 'Chapter 1', titleKo: '<default>', paragraphs: units.map(paragraph)}];
  if (!detect) return fallback();
  const chapters = [];
  let pending = {paragraphs: [], en: '', ko: ''};
  const close = () => {
    if (!pending.paragraphs.length && !pending.en && !pending.ko) return;
    const n = chapters.length + 1;
    chapters.push({code: 'ch' + n, titleEn: pending.en || 'Chapter ' + n, titleKo: pending.ko || '<nth:' + n + '>',
      paragraphs: pending.paragraphs});
    pending = {paragraphs: [], en: '', ko: ''};
  };
  for (const unit of units) {
    const first = trim(unit.split('\n')[0]);
    if (first.length > 200 || !chapterHeaderRe.test(first)) {
      pending.paragraphs.push(paragraph(unit, pending.paragraphs.length));
      continue;
    }
    close();
    const lines = unit.split('\n').map(trim).filter((l) => l);
    const title = lines[0];
    const at = title.search(hangulRe);
    if (at < 0) pending.en = title;
    else if (at === 0) pending.ko = title;
    else {
      pending.en = trim(title.slice(0, at));
      pending.ko = trim(title.slice(at));
    }
    if (lines.length > 1) {
      if (hangulRe.test(lines[1])) { if (!pending.ko) pending.ko = lines[1]; }
      else if (!pending.en) pending.en = lines[1];
    }
  }
  close();
  return chapters.length ? chapters : fallback();
}

const out = {
  headings: cases.headings.map((l) => ({line: l, heading: isHeaderLine(l)})),
  reflow: cases.reflow.map((t) => ({text: t, paragraphs: reflow(t)})),
  sentences: cases.sentences.map((t) => ({text: t, sentences: splitSentences(t)})),
  units: cases.units.map((c) => ({text: c.text, mode: c.mode, units: splitUnits(c.text, c.mode)})),
  parse: cases.parse.map((c) => ({text: c.text, detect: c.detect, mode: c.mode, chapters: parseText(c.text, c.detect, c.mode)})),
};
process.stdout.write(JSON.stringify(out, null, 1) + '\n');
