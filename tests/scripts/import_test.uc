// The module as scripts reach it: `import` by name and `require`, with every
// script function in the scope it exports, each a native function.
import { eq, ok, done } from "expect";
import * as imported from "syslang";

const names = [ "load_catalog", "close_catalog", "change_catalog", "get_translations",
	"translate", "ntranslate", "hash", "getspnam", "getpwnam", "crypt", "getuid", "setuid",
	"getgid", "setgid", "kill", "uname", "sysinfo", "statvfs" ];

const required = require("syslang");
eq(sort(keys(required)), sort([ ...names ]), "require gives every function");
for (let name in names) {
	ok(type(required[name]) == "function", `${name} is callable`);
	ok(imported[name] === required[name], `import and require give the same ${name}`);
}
eq(imported.hash("abc"), 3535673738, "a call through the imported scope");
done();
