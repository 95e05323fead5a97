// Child of get_translations_test.uc: exit() in the first call of
// get_translations' function ends the script with status 7.
import { load_catalog, get_translations } from "syslang";
load_catalog("xa", ARGV[0]);
get_translations(() => {
	print("called\n");
	exit(7);
});
print("after the walk\n");
