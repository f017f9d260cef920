// Outside text printed by larkspan-rec: control characters escaped, passwords
// in addresses masked.
#include <gtest/gtest.h>

#include "cli/PrintableText.h"

namespace larkspan::cli {
namespace {

struct TextCase {
    const char* name;
    std::string in;
    std::string out;
};

class EscapeControls : public ::testing::TestWithParam<TextCase> {};

TEST_P(EscapeControls, EscapesEveryByteThatIsNotPrintableUtf8) {
    EXPECT_EQ(EscapeControlCharacters(GetParam().in), GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(
    Cli, EscapeControls,
    ::testing::Values(TextCase{"Plain", "show: Completed (1.2 MiB)", "show: Completed (1.2 MiB)"},
                      TextCase{"Empty", "", ""},
                      TextCase{"Escape", "\x1b[2J\x1b]0;owned\x07title", "\\x1b[2J\\x1b]0;owned\\x07title"},
                      TextCase{"LineBreaksAndTab", "a\tb\nc\rd", "a\\x09b\\x0ac\\x0dd"},
                      TextCase{"Nul", std::string("a\0b", 3), "a\\x00b"},
                      TextCase{"Delete", "x\x7fy", "x\\x7fy"},
                      TextCase{"Utf8C1Control", "\xc2\x9b" "31m", "\\xc2\\x9b31m"},
                      TextCase{"LoneC1Byte", "\x9b" "31m", "\\x9b31m"},
                      TextCase{"Utf8Letters", "Caf\xc3\xa9 \xe6\x97\xa5 \xf0\x9f\x8e\xb5 \xc2\xa0",
                               "Caf\xc3\xa9 \xe6\x97\xa5 \xf0\x9f\x8e\xb5 \xc2\xa0"},
                      TextCase{"CutSequence", "ab\xe6\x97", "ab\\xe6\\x97"},
                      TextCase{"Overlong", "\xc0\x9b", "\\xc0\\x9b"},
                      TextCase{"Surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
                      TextCase{"BeyondUnicode", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
                      TextCase{"Latin1", "caf\xe9!", "caf\\xe9!"}),
    [](const auto& info) { return std::string(info.param.name); });

class MaskPasswords : public ::testing::TestWithParam<TextCase> {};

TEST_P(MaskPasswords, HidesOnlyThePasswordOfEachAddress) { EXPECT_EQ(MaskUrlPasswords(GetParam().in), GetParam().out); }

INSTANTIATE_TEST_SUITE_P(
    Cli, MaskPasswords,
    ::testing::Values(TextCase{"UserAndPassword", "http://user:secret@host/live.asf", "http://user:***@host/live.asf"},
                      TextCase{"WithPort", "mms://a:b@127.0.0.1:1755/x", "mms://a:***@127.0.0.1:1755/x"},
                      TextCase{"UserOnly", "mmst://user@host/x", "mmst://user@host/x"},
                      TextCase{"EmptyPassword", "http://user:@host/x", "http://user:@host/x"},
                      TextCase{"NoUser", "http://host:8080/x", "http://host:8080/x"},
                      TextCase{"AtInThePath", "http://host/a:b@c", "http://host/a:b@c"},
                      TextCase{"AtInTheQuery", "http://host?u=a:b@c", "http://host?u=a:b@c"},
                      TextCase{"ColonInPassword", "http://u:p:q@h/", "http://u:***@h/"},
                      TextCase{"AtInPassword", "http://u:p@q@h/", "http://u:***@h/"},
                      TextCase{"NothingAfterHost", "http://u:pw@h", "http://u:***@h"},
                      TextCase{"TwoAddressesInASentence", "connecting to http://u:p@h/x then mms://v:w@k/y.",
                               "connecting to http://u:***@h/x then mms://v:***@k/y."},
                      TextCase{"NotAnAddress", "user:pw@host", "user:pw@host"},
                      TextCase{"SchemeOnly", "http://", "http://"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace larkspan::cli
