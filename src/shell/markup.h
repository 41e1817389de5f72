// Text that goes into markup (a page of the app's, a notification's body) as
// the text it is, never as markup of its own.
#pragma once

#include <string>
#include <string_view>

namespace shell {

// Text with &, <, >, ' and " written as character references.
std::string escape_markup(std::string_view text);

}  // namespace shell
