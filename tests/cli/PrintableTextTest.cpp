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

TEST(PrintableText, EscapesEveryByteThatIsNotPrintableUtf8) {
    const TextCase rows[] = {
        {"Plain", "show: Completed (1.2 MiB)", "show: Completed (1.2 MiB)"},
        {"Empty", "", ""},
        {"Escape", "\x1b[2J\x1b]0;owned\x07title", "\\x1b[2J\\x1b]0;owned\\x07title"},
        {"LineBreaksAndTab", "a\tb\nc\rd", "a\\x09b\\x0ac\\x0dd"},
        {"Nul", std::string("a\0b", 3), "a\\x00b"},
        {"Delete", "x\x7fy", "x\\x7fy"},
        {"Utf8C1Control", "\xc2\x9b" "31m", "\\xc2\\x9b31m"},
        {"LoneC1Byte", "\x9b" "31m", "\\x9b31m"},
        {"Utf8Letters", "Caf\xc3\xa9 \xe6\x97\xa5 \xf0\x9f\x8e\xb5 \xc2\xa0",
         "Caf\xc3\xa9 \xe6\x97\xa5 \xf0\x9f\x8e\xb5 \xc2\xa0"},
        {"CutSequence", "ab\xe6\x97", "ab\\xe6\\x97"},
        {"Overlong", "\xc0\x9b", "\\xc0\\x9b"},
        {"Surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
        {"BeyondUnicode", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
        {"Latin1", "caf\xe9!", "caf\\xe9!"},
    };
    for (const TextCase& row : rows) EXPECT_EQ(EscapeControlCharacters(row.in), row.out) << row.name;
}

TEST(PrintableText, HidesOnlyThePasswordOfEachAddress) {
    const TextCase rows[] = {
        {"UserAndPassword", "http://user:secret@host/live.asf", "http://user:***@host/live.asf"},
        {"WithPort", "mms://a:b@127.0.0.1:1755/x", "mms://a:***@127.0.0.1:1755/x"},
        {"UserOnly", "mmst://user@host/x", "mmst://user@host/x"},
        {"EmptyPassword", "http://user:@host/x", "http://user:@host/x"},
        {"NoUser", "http://host:8080/x", "http://host:8080/x"},
        {"AtInThePath", "http://host/a:b@c", "http://host/a:b@c"},
        {"AtInTheQuery", "http://host?u=a:b@c", "http://host?u=a:b@c"},
        {"ColonInPassword", "http://u:p:q@h/", "http://u:***@h/"},
        {"AtInPassword", "http://u:p@q@h/", "http://u:***@h/"},
        {"NothingAfterHost", "http://u:pw@h", "http://u:***@h"},
        {"TwoAddressesInASentence", "connecting to http://u:p@h/x then mms://v:w@k/y.",
         "connecting to http://u:***@h/x then mms://v:***@k/y."},
        {"NotAnAddress", "user:pw@host", "user:pw@host"},
        {"SchemeOnly", "http://", "http://"},
    };
    for (const TextCase& row : rows) EXPECT_EQ(MaskUrlPasswords(row.in), row.out) << row.name;
}

}  // namespace
}  // namespace larkspan::cli
