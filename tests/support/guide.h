// The user's guide as the tests read it: the README and the pages of docs/,
// their fenced blocks, and the example commands among them.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/run_program.h"

namespace testsupport {

// A page of the guide by its path in the source tree ("README.md",
// "docs/formats.md").
inline std::string guide_page(const std::string& page) {
  return read_file(std::string(DRAWDOWN_SOURCE_DIR) + "/" + page);
}

// Every page of the guide, README first, then docs/ in name order.
inline std::vector<std::string> guide_pages() {
  std::vector<std::string> pages;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::string(DRAWDOWN_SOURCE_DIR) + "/docs")) {
    if (entry.path().extension() == ".md")
      pages.push_back("docs/" + entry.path().filename().string());
  }
  std::sort(pages.begin(), pages.end());
  pages.insert(pages.begin(), "README.md");
  return pages;
}

// The body of the first block fenced as `kind` after `marker` in the text.
inline std::string fenced_block(const std::string& text, const std::string& marker,
                                const std::string& kind = "text") {
  const auto at = text.find(marker);
  if (at == std::string::npos) return "<no " + marker + ">";
  const std::string fence = "```" + kind + "\n";
  const auto open = text.find(fence, at);
  if (open == std::string::npos) return "<no " + kind + " block after " + marker + ">";
  const auto start = open + fence.size();
  return text.substr(start, text.find("```", start) - start);
}

// The bodies of every block fenced as `kind`, in order.
inline std::vector<std::string> fenced_blocks(const std::string& text, const std::string& kind) {
  std::vector<std::string> blocks;
  const std::string fence = "```" + kind + "\n";
  for (auto open = text.find(fence); open != std::string::npos; open = text.find(fence, open)) {
    const auto start = open + fence.size();
    const auto end = text.find("```", start);
    if (end == std::string::npos) break;
    blocks.push_back(text.substr(start, end - start));
    open = end + 3;
  }
  return blocks;
}

// A shell command with its continued lines joined.
inline std::string joined_lines(std::string command) {
  for (std::size_t at; (at = command.find("\\\n")) != std::string::npos;)
    command.replace(at, 2, " ");
  return command;
}

}  // namespace testsupport
