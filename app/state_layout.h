// state_layout.h: the signature of the AppState's layout, computed at compile time.
//
// Each record of the state names its fields once, embedded records first:
//
//     StateRecord(Vec2, x, y)
//     StateRecord(Rect, x, y, width, height)
//
// StateRecordHash<T>() then hashes T's size and alignment and, for every field in its
// order, the offset, size, alignment and type: scalars by kind (integer, signedness,
// floating point, enumeration) and size, arrays by extent and element, embedded records
// by their own hash (a record without a list does not compile), pointers by the name of
// what they point to. Field and record names, comments and functions do not count, so
// an edit that keeps the layout keeps the hash. StateRecord also binds every field of
// the record by structured binding, which compiles only when the list names them all:
// a field added to a record and not to its list breaks the build.
//
// state_layout.cpp lists the records and defines AppStateLayout, the signature the
// library writes into the state, checks against it and carries in its ELF note.
#pragma once

#include <stddef.h>

#include <type_traits>

#include "app/app_interface.h"
#include "foundation/types.h"

// [SECTION] Hashing

// FNV-1a over the eight bytes of each value.
constexpr u64 LayoutMix(u64 hash, u64 value)
{
    for (u32 i = 0; i < 8; i++)
    {
        hash ^= (value >> (8 * i)) & 0xFF;
        hash *= 1099511628211ull;
    }
    return hash;
}

constexpr u64 LayoutSeed = 14695981039346656037ull;

// The compiler's name of T (the type in the function's own signature); constant under
// GCC and Clang. Only pointees are hashed by name: a renamed record pointed to changes
// the hash, which costs a restart, never a misread.
template <typename T>
constexpr u64 LayoutNameHash()
{
    u64 hash = LayoutSeed;
    for (const char *at = __PRETTY_FUNCTION__; *at; at++)
    {
        hash ^= (u8)*at;
        hash *= 1099511628211ull;
    }
    return hash;
}

// Specialised by StateRecord for each listed record.
template <typename T>
struct StateRecordLayout;

template <typename T>
constexpr u64 LayoutTypeHash()
{
    if constexpr (std::is_array_v<T>)
        return LayoutMix(LayoutMix(LayoutMix(LayoutSeed, 'A'), std::extent_v<T>),
                         LayoutTypeHash<std::remove_extent_t<T>>());
    else if constexpr (std::is_class_v<T>)
        return StateRecordLayout<T>::Hash();
    else if constexpr (std::is_enum_v<T>)
        return LayoutMix(LayoutMix(LayoutSeed, 'E'), LayoutTypeHash<std::underlying_type_t<T>>());
    else if constexpr (std::is_pointer_v<T>)
    {
        using Pointee = std::remove_cv_t<std::remove_pointer_t<T>>;
        if constexpr (std::is_arithmetic_v<Pointee> || std::is_void_v<Pointee> ||
                      std::is_pointer_v<Pointee>)
            return LayoutMix(LayoutMix(LayoutSeed, 'P'), LayoutTypeHash<Pointee>());
        else
            return LayoutMix(LayoutMix(LayoutSeed, 'P'), LayoutNameHash<Pointee>());
    }
    else if constexpr (std::is_void_v<T>)
        return LayoutMix(LayoutSeed, 'V');
    else if constexpr (std::is_floating_point_v<T>)
        return LayoutMix(LayoutMix(LayoutSeed, 'F'), sizeof(T));
    else
    {
        static_assert(std::is_integral_v<T>, "a field of a kind the layout hash does not know");
        return LayoutMix(LayoutMix(LayoutSeed, std::is_signed_v<T> ? 'I' : 'U'), sizeof(T));
    }
}

template <typename T>
constexpr u64 StateRecordHash()
{
    return StateRecordLayout<T>::Hash();
}

template <typename Field>
constexpr u64 LayoutMixField(u64 hash, u64 offset)
{
    hash = LayoutMix(hash, offset);
    hash = LayoutMix(hash, sizeof(Field));
    hash = LayoutMix(hash, alignof(Field));
    return LayoutMix(hash, LayoutTypeHash<Field>());
}

// [SECTION] Field lists

// ForEachLayoutField(M, Record, a, b, c) expands to M(Record, a) M(Record, b) M(Record, c),
// for up to 256 fields.
#define LayoutExpand(...) LayoutExpand4(LayoutExpand4(LayoutExpand4(LayoutExpand4(__VA_ARGS__))))
#define LayoutExpand4(...) LayoutExpand3(LayoutExpand3(LayoutExpand3(LayoutExpand3(__VA_ARGS__))))
#define LayoutExpand3(...) LayoutExpand2(LayoutExpand2(LayoutExpand2(LayoutExpand2(__VA_ARGS__))))
#define LayoutExpand2(...) LayoutExpand1(LayoutExpand1(LayoutExpand1(LayoutExpand1(__VA_ARGS__))))
#define LayoutExpand1(...) __VA_ARGS__
#define LayoutParens ()
#define ForEachLayoutField(macro, record, ...) \
    __VA_OPT__(LayoutExpand(LayoutForEachStep(macro, record, __VA_ARGS__)))
#define LayoutForEachStep(macro, record, field, ...) \
    macro(record, field) __VA_OPT__(LayoutForEachAgain LayoutParens(macro, record, __VA_ARGS__))
#define LayoutForEachAgain() LayoutForEachStep

#define LayoutHashField(record, field) \
    hash = LayoutMixField<decltype(record::field)>(hash, offsetof(record, field));

#define StateRecord(record, ...)                                                           \
    template <>                                                                            \
    struct StateRecordLayout<record>                                                       \
    {                                                                                      \
        static constexpr u64 Hash()                                                        \
        {                                                                                  \
            u64 hash = LayoutMix(LayoutMix(LayoutSeed, sizeof(record)), alignof(record));  \
            ForEachLayoutField(LayoutHashField, record, __VA_ARGS__) return hash;          \
        }                                                                                  \
    };                                                                                     \
    [[maybe_unused]] static void StateRecordListsEveryFieldOf##record(record &value)      \
    {                                                                                      \
        [[maybe_unused]] auto &[__VA_ARGS__] = value;                                     \
    }

// [SECTION] The state's signature

// Defined in state_layout.cpp from the lists there.
extern const StateLayoutSignature AppStateLayout;

// True when `signature` is AppStateLayout: a state this build can run on.
b32 SameStateLayout(const StateLayoutSignature *signature);
