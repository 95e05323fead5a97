// Test fixture: a temporary configuration directory and a context that
// loads from it, plus a compact text form of a loaded package.
#pragma once

#include "uci.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

class UciTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/uci_test.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    ctx_ = uci_alloc_context();
    ASSERT_NE(ctx_, nullptr);
    ASSERT_EQ(uci_set_confdir(ctx_, dir_.c_str()), UCI_OK);
    // Saved changes come from here, never from the machine's own.
    ASSERT_EQ(uci_set_savedir(ctx_, (dir_ / "save").c_str()), UCI_OK);
  }

  void TearDown() override {
    uci_free_context(ctx_);
    std::filesystem::remove_all(dir_);
  }

  void write(const std::string &name, const std::string &content) {
    std::filesystem::create_directories((dir_ / name).parent_path());
    std::ofstream(dir_ / name, std::ios::binary) << content;
  }

  std::filesystem::path dir_;
  uci_context *ctx_ = nullptr;
};

// One line per section: "TYPE NAME{opt=value;lst=[a,b]}", with "?" as the
// name of an anonymous section.
inline std::string render(uci_package *pkg) {
  std::string out;
  uci_element *se, *oe, *ie;
  uci_foreach_element(&pkg->sections, se) {
    uci_section *s = uci_to_section(se);
    out += std::string(s->type) + " " + (s->anonymous ? "?" : s->e.name) + "{";
    uci_foreach_element(&s->options, oe) {
      uci_option *o = uci_to_option(oe);
      out += std::string(o->e.name) + "=";
      if (o->type == UCI_TYPE_STRING) {
        out += o->v.string;
      } else {
        out += "[";
        uci_foreach_element(&o->v.list, ie) out +=
            std::string(ie->name) + (ie->list.next != &o->v.list ? "," : "");
        out += "]";
      }
      out += ";";
    }
    out += "}\n";
  }
  return out;
}
