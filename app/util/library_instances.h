/*
 * Declares a fixed set of string, JSON, Qt container and coroutine instantiations as extern
 * templates. ZELVORA_LIBRARY_INSTANCES takes the name of another macro and applies it to each
 * entry, while the hash, list and JSON macros expand to the group of entries that one type needs.
 * Here the macro passed in writes an extern declaration; a unit that passes one writing a
 * definition gets the bodies from the same entries. All of it sits behind the GCC test, so under
 * clang neither the declarations nor the list macros exist.
 */
#pragma once

// Library templates that most units use (the JSON parser and serialiser, the string and container
// internals, the coroutine task) used to be compiled, optimised and thrown away again in every unit
// that called them. They are compiled once, in library_instances.cpp, and every unit of the
// program, its tests, benchmarks and fuzz replays sees these declarations through its precompiled
// header and calls that copy; small members are still inlined where they are called.
//
// For GCC only: the fuzz build's clang compiles each unit's own copies as before.

#if defined(__GNUC__) && !defined(__clang__)

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QVariant>
#include <nlohmann/json.hpp>
#include <string>

// One list, read twice: as declarations here and as the definitions in the .cpp.
#define ZELVORA_HASH_INSTANCES(ZELVORA_INSTANCE, K, V)                                                  \
    ZELVORA_INSTANCE(class QHashPrivate::Data<QHashPrivate::Node<K, V>>)                                \
    ZELVORA_INSTANCE(class QHashPrivate::Span<QHashPrivate::Node<K, V>>)

// OPS has to be the operations class that Qt itself picks for T: QPodArrayOps for plain types such
// as int, QMovableArrayOps for relocatable ones with constructors such as QString. With another
// one the instance that QList<T> really uses stays outside the list. For int the group is
// QArrayDataPointer<int>, QtPrivate::QPodArrayOps<int> and QList<int>. T may not hold a bare
// comma, because this macro takes a fixed number of arguments.
#define ZELVORA_LIST_INSTANCES(ZELVORA_INSTANCE, T, OPS)                                                \
    ZELVORA_INSTANCE(class QArrayDataPointer<T>)                                                        \
    ZELVORA_INSTANCE(class QtPrivate::OPS<T>)                                                           \
    ZELVORA_INSTANCE(class QList<T>)

// The parser and lexer are templates on their input as well as on J, so each is listed twice: for
// a range of const char* and for std::string iterators. Parsing from another kind of input, such
// as a stream, uses a different adapter and is still compiled in the unit that does it.
#define ZELVORA_JSON_INSTANCES(ZELVORA_INSTANCE, J)                                                     \
    ZELVORA_INSTANCE(class nlohmann::detail::serializer<J>)                                             \
    ZELVORA_INSTANCE(class nlohmann::detail::parser<J, nlohmann::detail::iterator_input_adapter<const char*>>) \
    ZELVORA_INSTANCE(class nlohmann::detail::parser<                                                    \
                     J, nlohmann::detail::iterator_input_adapter<std::string::const_iterator>>)         \
    ZELVORA_INSTANCE(class nlohmann::detail::lexer<J, nlohmann::detail::iterator_input_adapter<const char*>>) \
    ZELVORA_INSTANCE(class nlohmann::detail::lexer<                                                     \
                     J, nlohmann::detail::iterator_input_adapter<std::string::const_iterator>>)         \
    ZELVORA_INSTANCE(class nlohmann::detail::json_sax_dom_parser<J>)                                    \
    ZELVORA_INSTANCE(class nlohmann::detail::json_sax_dom_callback_parser<J>)

// An explicit instantiation of a class covers neither its base classes nor its member templates,
// which is why some entries look redundant. QMovableArrayOps derives from QGenericArrayOps, so the
// generic class is listed beside it for QString, QVariant, QList<QVariant> and QByteArray. emplace
// is a member template, so each argument form is an entry of its own: const QString& for a copied
// element, QString for a moved one.
#define ZELVORA_LIBRARY_INSTANCES(ZELVORA_INSTANCE)                                                     \
    ZELVORA_INSTANCE(class std::basic_string<char>)                                                     \
    ZELVORA_INSTANCE(class nlohmann::basic_json<nlohmann::ordered_map>)                                 \
    ZELVORA_INSTANCE(class nlohmann::basic_json<>)                                                      \
    ZELVORA_JSON_INSTANCES(ZELVORA_INSTANCE, nlohmann::ordered_json)                                    \
    ZELVORA_JSON_INSTANCES(ZELVORA_INSTANCE, nlohmann::json)                                            \
    ZELVORA_INSTANCE(class nlohmann::detail::output_string_adapter<char, std::string>)                  \
    ZELVORA_INSTANCE(class QArrayDataPointer<char16_t>)                                                 \
    ZELVORA_INSTANCE(class QArrayDataPointer<char>)                                                     \
    ZELVORA_INSTANCE(class QtPrivate::QGenericArrayOps<QString>)                                        \
    ZELVORA_LIST_INSTANCES(ZELVORA_INSTANCE, QString, QMovableArrayOps)                                 \
    ZELVORA_INSTANCE(class QtPrivate::QGenericArrayOps<QVariant>)                                       \
    ZELVORA_LIST_INSTANCES(ZELVORA_INSTANCE, QVariant, QMovableArrayOps)                                \
    ZELVORA_INSTANCE(class QtPrivate::QGenericArrayOps<QList<QVariant>>)                                \
    ZELVORA_LIST_INSTANCES(ZELVORA_INSTANCE, QList<QVariant>, QMovableArrayOps)                         \
    ZELVORA_INSTANCE(class QtPrivate::QGenericArrayOps<QByteArray>)                                     \
    ZELVORA_LIST_INSTANCES(ZELVORA_INSTANCE, QByteArray, QMovableArrayOps)                              \
    ZELVORA_LIST_INSTANCES(ZELVORA_INSTANCE, int, QPodArrayOps)                                         \
    ZELVORA_LIST_INSTANCES(ZELVORA_INSTANCE, qint64, QPodArrayOps)                                      \
    ZELVORA_HASH_INSTANCES(ZELVORA_INSTANCE, QString, QHashDummyValue)                                  \
    ZELVORA_HASH_INSTANCES(ZELVORA_INSTANCE, QString, QString)                                          \
    ZELVORA_HASH_INSTANCES(ZELVORA_INSTANCE, QString, int)                                              \
    ZELVORA_HASH_INSTANCES(ZELVORA_INSTANCE, QString, qint64)                                           \
    ZELVORA_HASH_INSTANCES(ZELVORA_INSTANCE, QString, bool)                                             \
    ZELVORA_HASH_INSTANCES(ZELVORA_INSTANCE, QString, QList<QString>)                                   \
    ZELVORA_HASH_INSTANCES(ZELVORA_INSTANCE, int, QHashDummyValue)                                      \
    ZELVORA_HASH_INSTANCES(ZELVORA_INSTANCE, qint64, QHashDummyValue)                                   \
    ZELVORA_INSTANCE(class QSet<QString>)                                                               \
    ZELVORA_INSTANCE(class QHash<QString, QString>)                                                     \
    ZELVORA_INSTANCE(class QHash<QString, int>)                                                         \
    ZELVORA_INSTANCE(class QHash<QString, qint64>)                                                      \
    ZELVORA_INSTANCE(class QMap<QString, QVariant>)                                                     \
    ZELVORA_INSTANCE(void QtPrivate::QMovableArrayOps<QString>::emplace<const QString&>(qsizetype, const QString&)) \
    ZELVORA_INSTANCE(void QtPrivate::QMovableArrayOps<QString>::emplace<QString>(qsizetype, QString&&)) \
    ZELVORA_INSTANCE(void QtPrivate::QMovableArrayOps<QVariant>::emplace<const QVariant&>(qsizetype, const QVariant&)) \
    ZELVORA_INSTANCE(void QtPrivate::QMovableArrayOps<QVariant>::emplace<QVariant>(qsizetype, QVariant&&)) \
    ZELVORA_INSTANCE(void QtPrivate::QMovableArrayOps<QList<QVariant>>::emplace<const QList<QVariant>&>(  \
        qsizetype, const QList<QVariant>&))                                                             \
    ZELVORA_INSTANCE(void QtPrivate::QPodArrayOps<int>::emplace<int&>(qsizetype, int&))                 \
    ZELVORA_INSTANCE(void QtPrivate::QPodArrayOps<int>::emplace<const int&>(qsizetype, const int&))     \
    ZELVORA_INSTANCE(void QtPrivate::QPodArrayOps<int>::emplace<int>(qsizetype, int&&))                 \
    ZELVORA_INSTANCE(class QCoro::Task<void>)                                                           \
    ZELVORA_INSTANCE(class QCoro::detail::TaskPromise<void>)

// Variadic because the preprocessor splits an entry such as class QHash<QString, int> at its
// comma; __VA_ARGS__ puts the parts together again, giving extern template class QHash<QString,
// int>;
#define ZELVORA_EXTERN_INSTANCE(...) extern template __VA_ARGS__;
// After these declarations a call to a member that is not inlined becomes a reference to an
// outside symbol, so whatever links a unit that includes this header must also link the unit with
// the definitions. The includes above have to come first, since a template must be declared before
// an instance of it can be named.
ZELVORA_LIBRARY_INSTANCES(ZELVORA_EXTERN_INSTANCE)
#undef ZELVORA_EXTERN_INSTANCE

#endif
