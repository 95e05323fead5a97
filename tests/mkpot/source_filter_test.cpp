// The source filter on small snippets: each case is one tricky spot of a
// template or script, with the exact text the message scanner gets. Every
// output must keep the input's lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "source_filter.h"

namespace {

using mkpot::SourceKind;

// `what` labels a failure, `kind` picks template or script handling, and `in`/`out` are the exact
// filter input and expected text.
struct Case {
  const char *what;
  SourceKind kind;
  const char *in;
  const char *out;
};

// Short names keep each row of the table compact.
constexpr SourceKind tpl = SourceKind::template_text, script = SourceKind::script;

// The expected outputs show the template rules: an opening tag becomes one space and a closing tag
// a ";", so "{{ x }}" becomes "  x ;". Text outside tags keeps only its newlines, comment blocks
// vanish, and a tag inside a string, regexp, template literal or comment stays code. In scripts
// everything passes through except the interpreter line and the alternative-syntax colons and end
// words, which become braces.
const Case cases[] = {
    {"text outside blocks keeps only its newlines", tpl, "a 'b\"\n<p>{{ x }}</p> /c\n",
     "\n  x ;\n"},
    {"comment blocks vanish, blocks inside them too", tpl, "{# {{ t(\"a\") }}\n%} #}x{#}#}", "\n"},
    {"trim markers are dropped", tpl, "{%- x -%}\n{{- y -}}", "  x ;\n  y ;"},
    {"closing tags inside strings, regexps, literals and comments", tpl,
     "{% a = \"%}\", b = '\\'%}', c = /%}[/%}]/g, d = `%}`; /* %} */ %}x",
     "  a = \"%}\", b = '\\'%}', c = /%}[/%}]/g, d = `%}`; /* %} */ ;"},
    {"a slash after an operand divides and does not hide the tag", tpl, "{{ a / b }}{{ c }}/",
     "  a / b ;  c ;"},
    {"a block spread over lines", tpl, "{%\n  t(\"a\",\n    \"b\")\n%}\n",
     " \n  t(\"a\",\n    \"b\")\n;\n"},
    {"nested braces and a string with }} in an expression block", tpl, "{{ {a: {b: \"}}\"}}.a }}",
     "  {a: {b: \"}}\"}}.a ;"},
    {"a template literal with a substitution holding braces", tpl, "{{ `}}${ {b: `%}`}.b }}}` }}",
     "  `}}${ {b: `%}`}.b }}}` ;"},
    {"a line comment closed by the tag becomes a block comment", tpl,
     "{% // note */ here %}{{ t(\"a\") }}", "  /* note * / here */;  t(\"a\") ;"},
    {"a line comment ended by the line keeps the tag", tpl, "{% // note\n%}", "  // note\n;"},
    {"a statement block left open runs to the end", tpl, "a{% t(\"a\")\n%d", "  t(\"a\")\n%d"},
    {"an unterminated string ends at the line", tpl, "{{ \"a }}\n}}", "  \"a }}\n;"},
    {"alternative syntax in a template", tpl,
     "{% if (a): %}\n{% elif (f(b)): %}\n{% else %}\n{% endif %}",
     "  if (a){ ;\n  }else if (f(b)){ ;\n  else ;\n  } ;"},
    {"alternative syntax in a script", script,
     "for (x in y):\nendfor\nwhile (f(x))\n  :\nendwhile\nfunction g(a):\nendfunction;",
     "for (x in y){\n}\nwhile (f(x))\n  {\n}\nfunction g(a){\n};"},
    {"colons that follow no control head stay", script,
     "a ? f(x): y; s = {k: (1)}; case (2): x = \"if (a):\"; endiffy(); `endif`",
     "a ? f(x): y; s = {k: (1)}; case (2): x = \"if (a):\"; endiffy(); `endif`"},
    {"an interpreter line is blanked", script, "#!/usr/bin/env x\nt(\"a\")", "\nt(\"a\")"},
    {"a script's text is code even where it looks like a tag", script, "a = '{{'; {# b #}",
     "a = '{{'; {# b #}"},
};

TEST(SourceFilter, Cases) {
  for (const Case &c : cases) {
    // Each case runs on its own, so one failure does not hide the others; `what` is printed with
    // every mismatch.
    std::string out = mkpot::filter_source(c.in, c.kind);
    EXPECT_EQ(out, c.out) << c.what;
    // A std::string copy gives std::count iterators over the input.
    std::string in = c.in;
    // Equal newline counts mean the line numbers the message scanner reports still point into the
    // original source.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), std::count(in.begin(), in.end(), '\n'))
        << c.what;
  }
}

}  // namespace
