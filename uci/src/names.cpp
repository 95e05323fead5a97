#include "names.h"

namespace uci_impl {
namespace {

bool name_char(char c)
{
	return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
	       c == '_';
}

bool package_char(char c)
{
	return name_char(c) || c == '-';
}

bool type_char(char c)
{
	return c > ' ' && c <= '~';
}

/* True for a non-empty word made only of characters that `ok` accepts. */
bool word_of(std::string_view s, bool (*ok)(char))
{
	if (s.empty())
		return false;
	for (char c : s) {
		if (!ok(c))
			return false;
	}
	return true;
}

} // namespace

bool valid_name(std::string_view s)
{
	return word_of(s, name_char);
}

bool valid_package_name(std::string_view s)
{
	return word_of(s, package_char);
}

bool valid_type(std::string_view s)
{
	return word_of(s, type_char);
}

} // namespace uci_impl
