/*
 * Gives SemVer a parse that returns an error for any text.
 */
#include "shell/manifest.h"

namespace shell {

Result<SemVer> SemVer::parse(std::string_view) { return fail("not implemented yet"); }

std::string SemVer::to_string() const { return {}; }

}  // namespace shell
