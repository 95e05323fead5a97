#include "names.h"

namespace uci_impl {
namespace {

bool name_char(char c)
{
	return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
	       c == '_';
}

} // namespace

bool valid_name(std::string_view s)
{
	if (s.empty())
		return false;
	for (char c : s) {
		if (!name_char(c))
			return false;
	}
	return true;
}

bool valid_package_name(std::string_view s)
{
	if (s.empty())
		return false;
	for (char c : s) {
		if (!name_char(c) && c != '-')
			return false;
	}
	return true;
}

bool valid_type(std::string_view s)
{
	if (s.empty())
		return false;
	for (char c : s) {
		if (c <= ' ' || c > '~')
			return false;
	}
	return true;
}

} // namespace uci_impl
