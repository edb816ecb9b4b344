#!/bin/sh
# interposable_data.sh NM LIST OBJECT...: writes LIST, the dynamic list of the application library:
# the data among its objects' symbols that must stay open to interposition when the library binds
# the rest of its symbols inside itself.
#
# Those are the weak and unique objects (inline variables, function-local statics of inline
# functions, template statics) that a program linking the library may define as well: a test that
# sets such a variable must set the one the library reads. Left out, and so bound inside: type data
# and vtables, which may exist twice (types compare by name, a vtable is read only), and Qt's
# metatype records, of which every shared object has its own copy anyway and which Qt matches by
# the type's name.
set -e
nm=$1
list=$2
shift 2
symbols="$list.symbols"
"$nm" -g --defined-only "$@" >"$symbols"
{
    echo "{"
    awk '($2 == "u" || $2 == "V") && $3 !~ /^_ZT[ISVTC]/ && $3 !~ /QMetaType|^_ZN9QtPrivate/ { print "  " $3 ";" }' \
        "$symbols" | sort -u
    echo "};"
} >"$list.new"
rm -f "$symbols"
mv "$list.new" "$list"
