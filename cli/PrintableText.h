#pragma once
#include <string>
#include <string_view>

namespace larkspan::cli {

// Text that came from the network or from a user (addresses, titles, error
// texts, paths made from addresses) is made safe to print before it reaches
// the terminal.

// Every byte that is not part of printable UTF-8 becomes "\xNN": C0 controls
// (ESC among them), DEL, the bytes of a UTF-8 encoded C1 control, and bytes
// that are not valid UTF-8 (a lone 0x9b is a C1 introducer on some
// terminals). Printable UTF-8 passes unchanged.
std::string EscapeControlCharacters(std::string_view text);

// "scheme://user:password@host/..." becomes "scheme://user:***@host/..." for
// every address in the text.
std::string MaskUrlPasswords(std::string_view text);

// Both of the above: the form in which the command line prints outside text.
inline std::string Printable(std::string_view text) { return EscapeControlCharacters(MaskUrlPasswords(text)); }

}  // namespace larkspan::cli
