// The lexical layer of the legacy text format: detection, the stream seed,
// lines and the line patterns.

#include "format/stream_seed.hpp"
#include "format/v1/load_txt.hpp"
#include "format/v1/text_lines.hpp"
#include "tests/support/log_capture.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <vector>

namespace zan::format::v1::lines_test {

namespace {

// Checks the layers below the document itself: telling a legacy text from other input, hashing a
// stream into a seed, splitting it into lines and matching a line against its pattern. The probe
// and the hash must leave the stream as they found it, so the tests read the remainder back with
// rest_of and look at the state bits and the exception mask. failing_buffer drives the hard error
// paths. The line patterns are tested on fixed examples and then on generated lines, where
// std::regex gives the expected answer.
std::string rest_of(std::istream& in)
{
    std::string rest;
    for (char c; in.get(c);)
        rest.push_back(c);
    return rest;
}

// MurmurHash2's 64-bit mix, written out apart from the one under test.
std::uint64_t mix(std::uint64_t h, std::uint64_t k)
{
    // Unsigned arithmetic wraps modulo 2^64, which the hash relies on. With h and k both 0 the
    // products vanish and just the added constant 0xe6546b64 is left, which is the seed expected
    // below for an empty text.
    std::uint64_t const m = 0xc6a4a7935bd1e995ull;
    k = k * m;
    k = k ^ (k >> 47);
    k = k * m;
    return (h ^ k) * m + 0xe6546b64ull;
}

// A buffer that fails hard once `good` bytes are read.
class failing_buffer : public std::streambuf
{
  public:
    explicit failing_buffer(std::string text)
      : text_{ std::move(text) }
    {
        // The get area points into the member text_, not into the argument, which has been moved
        // from. The pointers hold as long as text_ is left unchanged.
        setg(text_.data(), text_.data(), text_.data() + text_.size());
    }

  protected:
    // Called once the get area is used up. An istream catches the exception and sets badbit, and
    // passes it on only if its exception mask contains badbit, so the code under test decides
    // whether the throw is seen.
    int_type underflow() override { throw std::ios_base::failure{ "disk gone" }; }
    pos_type seekoff(off_type off, std::ios::seekdir dir, std::ios::openmode) override
    {
        // Answers just the query behind tellg, offset 0 from the current position. Other moves get
        // -1, the standard sign of a failed seek.
        if (dir == std::ios::cur && off == 0)
            return gptr() - eback();
        return pos_type(off_type(-1));
    }
    pos_type seekpos(pos_type pos, std::ios::openmode) override
    {
        // Moves the read pointer back within the same text, so the bytes before the failure can be
        // read again. The position is an offset from the start, as seekoff hands it out.
        setg(eback(), eback() + off_type(pos), egptr());
        return pos;
    }

  private:
    std::string text_;
};

} // namespace

TEST(legacy_detection, only_a_well_formed_sections_line_opens_a_legacy_document)
{
    struct case_t
    {
        std::string text;
        bool legacy;
    };
    // The rejected cases mark how strict the form is: blanks are required after the comma and
    // allowed in any number between the fields, but not before the line number, before the
    // semicolon or after it. The line number may be negative, the section count may not. A byte
    // order mark in front also rules the text out.
    case_t const cases[] = {
        { "0, sections 5;\n1, tempo 120;\n", true },
        { "0, sections 5;\r\n1, tempo 120;", true },
        { "0, sections 5;\r1, tempo 120;", true },
        { "0,\tsections 5;\n", true },
        { "0,   sections  5;\n", true },
        { "-1, sections 5;\n", true },
        { "0, sections 5;", true },
        { "0,sections 5;\n", false },
        { "0, sections 5 ;\n", false },
        { " 0, sections 5;\n", false },
        { "0, sections 5; \n", false },
        { "0, sections -5;\n", false },
        { "\xEF\xBB\xBF"
          "0, sections 5;\n",
          false },
        { "{\"version\": \"10.0.0\"}", false },
        { "", false },
    };
    for (auto const& c : cases) {
        std::istringstream in{ c.text };
        EXPECT_EQ(looks_like_txt(in), c.legacy) << c.text;
        // Several texts are shorter than a line or lack a line end, so the probe runs into the end
        // of the input. The eof state must be cleared again, or the reader that comes next would
        // find a failed stream.
        EXPECT_TRUE(in.good()) << c.text;
        EXPECT_EQ(rest_of(in), c.text);
    }
}

TEST(legacy_detection, a_hard_read_error_is_logged_and_answered_no)
{
    zan::test::log_capture log;
    // The buffer breaks off inside the word "sections", so the probe meets the error before it has
    // a full line to judge.
    failing_buffer buffer{ "0, sect" };
    std::istream in{ &buffer };
    EXPECT_FALSE(looks_like_txt(in));
    EXPECT_TRUE(log.contains("error while checking if stream is version 1: disk gone"));
    EXPECT_TRUE(in.good());
    // The mask must be back at its default too. If badbit stayed in it, a later read error would
    // throw at a caller who never asked for exceptions.
    EXPECT_EQ(in.exceptions(), std::ios::goodbit);
}

TEST(stream_seed, mixes_little_endian_words_with_a_last_partial_word)
{
    // Runs each text through both entry points: the stream version must leave its bytes unread for
    // the parser, and the text version must give the same number.
    auto const seed = [](std::string const& bytes) {
        std::istringstream in{ bytes };
        auto const h = get_seed_for_stream(in);
        EXPECT_EQ(rest_of(in), bytes);
        EXPECT_EQ(get_seed_for_text(bytes), h);
        return h;
    };
    EXPECT_EQ(seed(""), 0xe6546b64u);
    EXPECT_EQ(seed("abc"), 0x67e4c5425c5720d5u);
    // The first byte is the lowest, so 'a' (0x61) ends the hexadecimal word. A text of exactly
    // eight bytes still gets a closing step with an empty word, hence the outer mix with 0.
    EXPECT_EQ(seed("abcdefgh"), mix(mix(0, 0x6867666564636261u), 0));
    std::string const nine = "abcdefghi";
    // The ninth byte 'i' (0x69) stands alone in the last word, with the missing bytes as zeros.
    EXPECT_EQ(seed(nine), mix(mix(0, 0x6867666564636261u), 0x69));
    // Only the bytes from the current position count.
    std::istringstream in{ "xyzabc" };
    in.ignore(3);
    EXPECT_EQ(get_seed_for_stream(in), 0x67e4c5425c5720d5u);
    EXPECT_EQ(rest_of(in), "abc");
}

TEST(stream_seed, a_failed_stream_gives_0_and_a_bad_one_throws_and_is_put_back)
{
    std::istringstream failed{ "abc" };
    failed.setstate(std::ios::failbit);
    // A result of 0 differs from the seed of an empty stream, which is 0xe6546b64. The failbit
    // stays set, as it was there before the call.
    EXPECT_EQ(get_seed_for_stream(failed), 0u);
    EXPECT_EQ(failed.rdstate(), std::ios::failbit);

    failing_buffer buffer{ "abc" };
    std::istream in{ &buffer };
    EXPECT_THROW(get_seed_for_stream(in), std::ios_base::failure);
    // The buffer failed during the hash, yet the stream is good afterwards, since it was good when
    // the call began.
    EXPECT_TRUE(in.good());
    EXPECT_EQ(in.exceptions(), std::ios::goodbit);

    std::istringstream bad{ "abc" };
    // Here the stream is bad before the call, so the throw does not depend on a read being tried.
    bad.setstate(std::ios::badbit);
    EXPECT_THROW(get_seed_for_stream(bad), std::ios_base::failure);
    EXPECT_EQ(bad.exceptions(), std::ios::goodbit);
}

TEST(legacy_lines, line_ends_are_lf_cr_or_cr_lf_and_the_end_flags_only_eof)
{
    // The "\r\n" counts as one line end, not two, while "\n\n" encloses an empty line. The last
    // line has no end of its own and must still be delivered.
    std::istringstream in{ std::string{ "a\r\nb\rc\n\nd" } };
    std::vector<std::string> lines;
    std::string line;
    for (int i = 0; i < 5; ++i) {
        read_line(in, line);
        // Holds for "d" as well, although reading it reached the end of the input. A caller can
        // therefore take eofbit to mean that no line was read.
        EXPECT_EQ(in.rdstate(), std::ios::goodbit) << i;
        lines.push_back(line);
    }
    EXPECT_THAT(lines, ::testing::ElementsAre("a", "b", "c", "", "d"));
    // The sixth read finds nothing. It must clear the old "d" from the string and set eofbit
    // alone, without the failbit that std::getline would add.
    read_line(in, line);
    EXPECT_EQ(line, "");
    EXPECT_EQ(in.rdstate(), std::ios::eofbit);
}

TEST(legacy_lines, fields_match_whole_lines_with_their_captures)
{
    auto const& p = get_regexes();
    line_match m;
    for (auto const* tempo : { "120", "120.", ".5", "-1e3", "+2.5E+2" }) {
        auto const line = std::string{ "1, tempo " } + tempo + ";";
        EXPECT_TRUE(p.tempo_line.match(line, m)) << tempo;
        EXPECT_EQ(m[1], tempo);
    }
    // Each of these breaks one rule: a point without digits, an exponent without digits, a second
    // point, a missing mantissa, a doubled sign and trailing text.
    for (auto const* tempo : { ".", "1e", "1.2.3", "e5", "--1", "1x" })
        EXPECT_FALSE(p.tempo_line.match(std::string{ "1, tempo " } + tempo + ";", m)) << tempo;

    ASSERT_TRUE(p.list_line.match("3, 0 1 2 ;", m));
    EXPECT_EQ(m[1], "0 1 2 ");
    // A repeated group keeps its last round, here the final number with the blank that follows it.
    // The first capture holds the whole list including that blank.
    EXPECT_EQ(m[2], "2 ");
    ASSERT_TRUE(p.st_line.match("4, St 1 0 0;", m));
    EXPECT_EQ(m[1], "1 0 0");
    EXPECT_EQ(m[2], "0");
    // The blank after "St" is a literal single space, unlike the gaps between other fields.
    EXPECT_FALSE(p.st_line.match("4, St  1 0 0;", m));

    ASSERT_TRUE(p.soundfile_quoted_line.match(R"(2, 1 soundfile "my drums.wav" 2000 -1 0.5;)", m));
    EXPECT_EQ(m[1], "my drums.wav");
    EXPECT_EQ(m[3], "-1");
    // The word form takes a name without blanks, so the blank in this quoted name rules it out.
    // This lets a reader tell the two forms apart by trying both.
    EXPECT_FALSE(p.soundfile_word_line.match(R"(2, 1 soundfile "my drums.wav" 2000 -1 0.5;)", m));
    EXPECT_TRUE(p.soundfile_word_line.match("2, 1 soundfile drums.wav 2000 -1 0.5;", m));
    EXPECT_FALSE(p.soundfile_quoted_line.match("2, 1 soundfile drums.wav 2000 -1 0.5;", m));
    EXPECT_FALSE(p.soundfile_word_line.match("2, 1 soundfile my drums.wav 2000 -1 0.5;", m));
    EXPECT_FALSE(p.soundfile_quoted_line.match("2, 1 soundfile my drums.wav 2000 -1 0.5;", m));
    // Escapes stay as written; after a backslash the name runs to the quote
    // that lets the rest of the line match.
    ASSERT_TRUE(p.soundfile_quoted_line.match(R"(2, 1 soundfile "a\"b" 1 0 0;)", m));
    EXPECT_EQ(m[1], R"(a\"b)");
    ASSERT_TRUE(p.soundfile_quoted_line.match(R"(2, 1 soundfile "a\" 1 0 0;" 1 0 0;)", m));
    // The quote after the backslash belongs to the name, so the name runs on over text that looks
    // like the end of the line, up to the last quote.
    EXPECT_EQ(m[1], R"(a\" 1 0 0;)");
    // Without a later quote nothing closes the name, and the line fails.
    EXPECT_FALSE(p.soundfile_quoted_line.match(R"(2, 1 soundfile "a\" 1 0 0;)", m));
}

// The patterns as ECMAScript texts, built apart from the matcher, decide
// generated lines the same way and capture the same texts.
TEST(legacy_lines, generated_lines_match_as_the_ecmascript_patterns_do)
{
    std::string const sint = R"(-?\d+)";
    // The inner groups do not capture, so a number adds one capture through g and the indices stay
    // in step with those of line_match.
    std::string const num = R"([-+]?(?:(?:\d*\.?\d+)|(?:\d+\.?\d*))(?:[eE][-+]?\d+)?)";
    std::string const quoted = R"xx("((?:[^"\\]+|\\.+)*)")xx";
    auto const g = [](std::string const& t) { return "(" + t + ")"; };
    // Joins the fields with required blanks between them and a semicolon directly after the last.
    // regex_match then demands that the whole line fits.
    auto const line = [&](std::vector<std::string> const& fields) {
        std::string text = sint + ",";
        for (auto const& f : fields)
            text += R"(\s+)" + f;
        return std::regex{ text + ";" };
    };
    using choices = std::vector<std::string>;
    choices const numbers{ "1", "-2", ".5", "3.", "1e5", "+4E-2", "1.2.3", "e", "-", "" };
    choices const signed_ints{ "7", "-7", "0", "--1", "1-", "" };
    choices const names{ "\"a b\"", "\"a\\\"b\"", "\"a\\\" 1 2\"", "\"\"", "\"x", "w.wav", "\\" };
    auto const& p = get_regexes();
    struct pattern_pair
    {
        line_pattern const& ours;
        std::regex reference;
        std::vector<choices> fields;
    };
    std::vector<pattern_pair> const pairs = {
        { p.tempo_line, line({ "tempo", g(num) }), { { "tempo", "tempox" }, numbers } },
        { p.list_line,
          line({ R"(((\d+\s*)+))" }),
          { { "1 2 3", "1 2 3 ", "1\t22", "-1 2", "1 x" } } },
        { p.st_line,
          line({ R"(St ((\d+\s*)+))" }),
          { { "St 1 0 0", "St  1", "St 1 ", "St1", "St 1 -1" } } },
        { p.regiondef_line,
          line({ "regiondef", g(sint), g(sint) }),
          { { "regiondef" }, signed_ints, signed_ints } },
        { p.soundfile_quoted_line,
          line({ R"(\d+)", "soundfile", quoted, g(num), g(sint), g(num) }),
          { { "1", "-1" }, { "soundfile" }, names, numbers, signed_ints, numbers } },
        { p.soundfile_word_line,
          line({ R"(\d+)", "soundfile", R"((\S+))", g(num), g(sint), g(num) }),
          { { "1" }, { "soundfile" }, names, numbers, signed_ints, numbers } },
    };
    // The fixed seed makes mt19937 give the same lines on each run, so a mismatch can be repeated.
    std::mt19937 rng{ 7 };
    choices const blanks{ " ", " ", "  ", "\t", "" };
    for (auto const& pair : pairs) {
        int matched = 0;
        for (int i = 0; i < 2000; ++i) {
            std::string text = rng() % 8 ? "0," : "-3,";
            for (auto const& field : pair.fields) {
                // Mostly valid choices first in each list.
                auto const pick = rng() % 3 ? rng() % 2 : rng() % field.size();
                // Half the time a plain space, otherwise one of the five blanks, so one field in
                // ten is glued to the text before it.
                text += blanks[rng() % 2 ? 0 : rng() % blanks.size()];
                // Caps the pick for lists with a single choice, where a 1 would lie past the end.
                text += field[std::min<std::size_t>(pick, field.size() - 1)];
            }
            text += rng() % 8 ? ";" : " ;";
            std::smatch expected;
            bool const want = std::regex_match(text, expected, pair.reference);
            line_match m;
            ASSERT_EQ(pair.ours.match(text, m), want) << text;
            // Captures are compared for matches alone, as a mismatch gives std::smatch no groups
            // to compare with.
            if (!want)
                continue;
            ++matched;
            for (std::size_t c = 1; c < expected.size(); ++c)
                ASSERT_EQ(m[c], expected[c].str()) << text << " capture " << c;
        }
        // Agreement on mismatches says little, so each pattern must also have accepted a fair
        // share of its 2000 lines.
        EXPECT_GT(matched, 100);
    }
}

TEST(legacy_lines, a_mismatch_or_an_overlong_line_is_the_parse_error)
{
    auto const& p = get_regexes();
    line_match m;
    auto const error_of = [&](std::string const& line) {
        try {
            check_match(line, m, p.region_line);
        } catch (std::runtime_error const& e) {
            return std::string{ e.what() };
        }
        return std::string{};
    };
    EXPECT_EQ(error_of("5, nonsense;"), "Error parsing file, line: 5, nonsense;");
    // An unclosed quote that a backtracking engine would try in every split.
    auto const unclosed = "5, 1 0 1 1 0 0 0 \"" + std::string(5000, 'a') + " 1 0 0 0 0 0 0 0;";
    EXPECT_EQ(error_of(unclosed), "Error parsing file, line: " + unclosed);
    // After the backslash each of the 200,000 quotes could close the name, and the rest of the
    // line fits after none of them. The matcher has to give up in reasonable time.
    auto const escaped = "5, 1 0 1 1 0 0 0 \"\\" + std::string(200000, '"') + " x;";
    EXPECT_THAT(error_of(escaped), ::testing::StartsWith("Error parsing file, line: "));
    // The name alone has max_line_bytes characters, so the whole line is over the limit although
    // its form is valid.
    auto const long_line = "5, 1 soundfile \"" + std::string(max_line_bytes, 'a') + "\" 1 0 0;";
    EXPECT_THAT(error_of(long_line), ::testing::StartsWith("Error parsing file, line: 5, 1"));
    // The message quotes just the start of such a line, so the error text and the log stay small.
    EXPECT_LT(error_of(long_line).size(), 1000u);
}

TEST(legacy_lines, integers_of_a_list_and_conversions)
{
    // A minus counts only directly before a digit: the lone one before 4 is dropped, "4-5" gives 4
    // and -5, and "--6" keeps one sign. Letters merely separate.
    EXPECT_THAT(signed_integers("1 -2 a3 - 4-5 --6"),
                ::testing::ElementsAre("1", "-2", "3", "4", "-5", "-6"));
    EXPECT_EQ(to_count("18446744073709551615"), 18446744073709551615u);
    // A negative count wraps around to 2^64 - 1 and is not an error, while 2^64 itself is out of
    // range.
    EXPECT_EQ(to_count("-1"), 18446744073709551615u);
    EXPECT_THROW(to_count("18446744073709551616"), std::out_of_range);
    EXPECT_EQ(to_int32("-2147483648"), -2147483648);
    EXPECT_THROW(to_int32("2147483648"), std::out_of_range);
    EXPECT_EQ(to_float("+1.5e1"), 15.0f);
    EXPECT_EQ(to_float("1."), 1.0f);
    // The largest float is about 3.4e38, so this value is refused and does not become infinity.
    EXPECT_THROW(to_float("1e39"), std::out_of_range);
}

} // namespace zan::format::v1::lines_test
