/*
 * Runs the TryParse number and bool parsers over tables of text, length and expected answer.
 * RunCases copies each case into a fresh heap buffer with a trailing zero byte, presets the output
 * to 77, then checks the accept flag. It also checks either the parsed value or, on refusal, that
 * the output still holds 77. The Bool test does the same inline with two presets. The tables pin
 * down signs, leading blanks, trailing text, range limits, zero bytes and a length of 0.
 */
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "foundation/parse.h"

namespace {

// A case's text may hold zero bytes; `length` -1 passes the text's full size, anything
// else is passed as given (0: up to the first zero byte).
struct NumberCase
{
    std::string text;
    i64 length;
    // The value is compared only when accepted is true, so refused rows carry 0 unused.
    bool accepted;
    i64 value;
};

const i64 Whole = -1;

template <typename T>
void RunCases(bool (*parse)(const char *, u32, T *), const NumberCase *cases, size_t count)
{
    for (size_t i = 0; i < count; i++)
    {
        const NumberCase &c = cases[i];
        SCOPED_TRACE("text \"" + c.text + "\" length " + std::to_string(c.length));
        // The parser sees exactly the bytes of the case: a copy on the heap, so that a read
        // past the length (or past the zero byte when the length is 0) shows up in ASan.
        std::string copy = c.text;
        u32 length = c.length == Whole ? (u32)copy.size() : (u32)c.length;
        char *bytes = new char[copy.size() + 1];
        memcpy(bytes, copy.data(), copy.size());
        bytes[copy.size()] = 0;
        // 77 is only compared on refusal, so an accepted case that happens to parse 77 would still
        // pass. A refusal that wrote 0 or a partial value would not.
        const T sentinel = (T)77;
        T out = sentinel;
        EXPECT_EQ(parse(bytes, length, &out), c.accepted);
        // Widening to i64 keeps u32 values such as 4294967295 unsigned, so one table type serves
        // every width.
        if (c.accepted)
            EXPECT_EQ((i64)out, c.value);
        else
            EXPECT_EQ(out, sentinel) << "a refusal leaves the output untouched";
        delete[] bytes;
    }
}

TEST(Parse, I32)
{
    // Leading spaces are skipped but a tab is not. A digit run ends at a blank ("4 2" gives 4) but
    // not at a letter ("4a" is refused). The range is symmetric, so -2147483648 is refused along
    // with 2147483648.
    const NumberCase cases[] = {
        {"42", Whole, true, 42},
        {"  42", Whole, true, 42},
        {"42 and more", Whole, true, 42},
        {"4 2", Whole, true, 4},
        {"0042", Whole, true, 42},
        {"-0", Whole, true, 0},
        {"--7", Whole, true, -7},
        {"- -5", Whole, true, -5},
        {"+7", Whole, true, 7},
        {"+-5", Whole, true, -5},
        {"-+7", Whole, false, 0},
        {"7-", Whole, false, 0},
        {"7+", Whole, false, 0},
        {"4a", Whole, false, 0},
        {"0x10", Whole, false, 0},
        {"1.5", Whole, false, 0},
        {"", Whole, false, 0},
        {"   ", Whole, false, 0},
        {"-", Whole, false, 0},
        {"\t5", Whole, false, 0},
        {"\xB5", Whole, false, 0},
        {"2147483647", Whole, true, 2147483647},
        {"-2147483647", Whole, true, -2147483647},
        {"2147483648", Whole, false, 0},
        {"-2147483648", Whole, false, 0},
        {"4294967338", Whole, false, 0},   // 42 modulo 2^32
        {"9999999999", Whole, false, 0},
        {"99999999999999999999999", Whole, false, 0},
        {"123456", 3, true, 123},
        {std::string("99\0" "12", 5), 0, true, 99},
        {std::string("99\0" "x", 4), Whole, true, 99},  // a zero byte ends the walk
        {std::string("\0" "5", 2), Whole, false, 0},
        {"", 0, false, 0},
    };
    RunCases<i32>(TryParseI32, cases, ArrayCount(cases));
}

TEST(Parse, U32)
{
    // Any number of plus signs may precede the digits, while a minus is refused outright. A length
    // of 0 measures to the zero byte, so "123" still parses in full.
    const NumberCase cases[] = {
        {"4294967295", Whole, true, 4294967295},
        {"4294967296", Whole, false, 0},
        {"42949672950", Whole, false, 0},
        {"+5", Whole, true, 5},
        {"++5", Whole, true, 5},
        {" + 5 x", Whole, true, 5},
        {"-5", Whole, false, 0},
        {"5-", Whole, false, 0},
        {"", Whole, false, 0},
        {"123", 0, true, 123},
    };
    RunCases<u32>(TryParseU32, cases, ArrayCount(cases));
}

TEST(Parse, Binary)
{
    // No blanks or signs are allowed. Leading zeros do not count toward the limit, so 40 zeros
    // then 1 gives 1. Thirty-one ones (2147483647) is the largest value, and 1 followed by 31
    // zeros is refused. "110" cut to length 2 reads "11", giving 3.
    const NumberCase cases[] = {
        {"101", Whole, true, 5},
        {"0000101", Whole, true, 5},
        {std::string(31, '1'), Whole, true, 2147483647},
        {"1" + std::string(31, '0'), Whole, false, 0},
        {std::string(40, '0') + "1", Whole, true, 1},
        {" 1", Whole, false, 0},
        {"1 ", Whole, false, 0},
        {"2", Whole, false, 0},
        {"-1", Whole, false, 0},
        {"+1", Whole, false, 0},
        {"", Whole, false, 0},
        {"110", 0, true, 6},
        {"110", 2, true, 3},
    };
    RunCases<i32>(TryParseBinary, cases, ArrayCount(cases));
}

TEST(Parse, I16AndU16)
{
    // The same symmetric rule as i32 applies at 16 bits: -32768 is refused.
    const NumberCase signedCases[] = {
        {"32767", Whole, true, 32767},
        {"-32767", Whole, true, -32767},
        {"32768", Whole, false, 0},
        {"-32768", Whole, false, 0},
        {"+-12", Whole, true, -12},
        {"-+12", Whole, false, 0},
        {"12 x", 0, true, 12},
    };
    RunCases<i16>(TryParseI16, signedCases, ArrayCount(signedCases));
    const NumberCase unsignedCases[] = {
        {"65535", Whole, true, 65535},
        {"65536", Whole, false, 0},
        {"++7", Whole, true, 7},
        {"-7", Whole, false, 0},
        {"", 0, false, 0},
    };
    RunCases<u16>(TryParseU16, unsignedCases, ArrayCount(unsignedCases));
}

TEST(Parse, Bool)
{
    // Unlike the number parsers, a length of 0 here is the empty text, accepted as false. Prefixes
    // of the words are accepted, but only the first letter may be upper case, so "True" passes and
    // "TRUE" does not.
    const struct { std::string text; i64 length; bool accepted; bool value; } cases[] = {
        {"", 0, true, false},
        {"whatever", 0, true, false},  // length 0 is the empty text, not measured
        {"1", Whole, true, true},
        {"0", Whole, true, false},
        {"10", Whole, false, false},
        {"true", Whole, true, true},
        {"True", Whole, true, true},
        {"tr", Whole, true, true},
        {"t", Whole, true, true},
        {"false", Whole, true, false},
        {"False", Whole, true, false},
        {"F", Whole, true, false},
        {"f", Whole, true, false},
        {"on", Whole, true, true},
        {"On", Whole, true, true},
        {"o", Whole, true, true},    // "on" is tried before "off"
        {"O", Whole, true, true},
        {"of", Whole, true, false},
        {"Of", Whole, true, false},
        {"off", Whole, true, false},
        {"TRUE", Whole, false, false},
        {"yes", Whole, false, false},
        {"truex", Whole, false, false},
        {"true ", Whole, false, false},
        {std::string("true\0" "x", 6), Whole, true, true},  // a zero byte after the word
        {std::string("tr\0" "x", 4), Whole, false, false},  // ... but not after a beginning
        {"trueish", 4, true, true},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE("text \"" + c.text + "\" length " + std::to_string(c.length));
        // The string's own storage is passed rather than a heap copy.
        u32 length = c.length == Whole ? (u32)c.text.size() : (u32)c.length;
        // With a single preset, a refusal that wrote the same value as the preset would go unseen.
        // Running both false and true catches any write.
        for (bool preset : {false, true})
        {
            bool out = preset;
            EXPECT_EQ(TryParseBool(c.text.data(), length, &out), c.accepted);
            EXPECT_EQ(out, c.accepted ? c.value : preset);
        }
    }
}

}  // namespace
