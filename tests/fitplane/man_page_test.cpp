// The manual page, tools/fitplane/fitplane.1, against fitplane --help: the
// same options and exit statuses, and the text --help gives each of them,
// and each paragraph of those sections, word for word in the page.

#include <cctype>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "example_paths.h"
#include "run_fitplane.h"

namespace fitplane_test {
namespace {

std::string squeezed(const std::string &text)
{
    std::string out;
    for (const char c : text) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            if (!out.empty() && out.back() != ' ') out += ' ';
        } else {
            out += c;
        }
    }
    if (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

struct Entry {
    std::string key;  // "--weights", "0"; empty for a paragraph of the section
    std::string text;
};

// The entries of one section of --help ("Options:"): lines indented by two
// that start with the key and its text, more indented lines that go on with
// the text, lines indented by two that hold a paragraph of their own.
std::vector<Entry> helpSection(const std::string &help, const std::string &title)
{
    std::istringstream in(help);
    std::string line;
    while (std::getline(in, line) && line != title) {
    }
    std::vector<Entry> entries;
    while (std::getline(in, line) && !line.empty()) {
        const std::size_t indent = line.find_first_not_of(' ');
        const std::string rest = line.substr(indent);
        const bool key = indent == 2 && (rest[0] == '-' || std::isdigit(static_cast<unsigned char>(rest[0])));
        if (indent > 2 && !entries.empty()) {
            entries.back().text = squeezed(entries.back().text + " " + rest);
        } else if (key) {
            const std::size_t gap = rest.find("  ");
            std::string name = rest.substr(0, rest.find(' '));
            entries.push_back({name, squeezed(rest.substr(gap))});
        } else if (!entries.empty() && entries.back().key.empty()) {
            entries.back().text = squeezed(entries.back().text + " " + rest);
        } else {
            entries.push_back({"", squeezed(rest)});
        }
    }
    return entries;
}

// The page as its reader sees the words: macro names and comments dropped,
// escapes resolved.
std::string pageText(const std::string &roff)
{
    std::istringstream in(roff);
    std::string line, out;
    while (std::getline(in, line)) {
        if (line.rfind(".\\\"", 0) == 0) continue;
        if (!line.empty() && line[0] == '.') {
            const std::size_t space = line.find(' ');
            line = space == std::string::npos ? "" : line.substr(space + 1);
            std::string unquoted;
            for (const char c : line) {
                if (c != '"') unquoted += c;
            }
            line = unquoted;
        }
        std::string plain;
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (line[i] == '\\' && i + 1 < line.size()) {
                const char next = line[++i];
                if (next == '-' || next == '\\') plain += next;
                // \c and \& print nothing.
                continue;
            }
            plain += line[i];
        }
        out += plain + "\n";
    }
    return squeezed(out);
}

// The keys of the .TP entries of one section of the page (".SH OPTIONS"):
// the words of the line after each .TP that start with '-' or a digit.
std::set<std::string> pageKeys(const std::string &roff, const std::string &section)
{
    std::istringstream in(roff);
    std::string line;
    while (std::getline(in, line) && line != ".SH " + section) {
    }
    std::set<std::string> keys;
    bool tagLine = false;
    while (std::getline(in, line) && line.rfind(".SH ", 0) != 0) {
        if (tagLine) {
            std::istringstream words(pageText(line));
            for (std::string w; words >> w;) {
                while (!w.empty() && (w.back() == ',' || w.back() == '"')) w.pop_back();
                if (!w.empty() && (w[0] == '-' || std::isdigit(static_cast<unsigned char>(w[0])))) keys.insert(w);
            }
        }
        tagLine = line == ".TP";
    }
    return keys;
}

TEST(ManPage, SaysWhatHelpSays)
{
    ScratchDir scratch;
    const Outcome help = runFitplane(scratch, {"--help"});
    ASSERT_EQ(0, help.status) << help.err;
    const std::string roff = readFile(kSourceDir + "/tools/fitplane/fitplane.1");
    ASSERT_FALSE(roff.empty());
    const std::string page = pageText(roff);

    struct Section {
        const char *help;
        const char *page;
        std::set<std::string> extraKeys;  // in the page, given by the usage lines of --help
    };
    for (const Section &s :
         {Section{"Options:", "OPTIONS", {"-h", "--help"}}, Section{"Exit status:", "EXIT STATUS", {}}}) {
        std::set<std::string> keys = s.extraKeys;
        for (const Entry &e : helpSection(help.out, s.help)) {
            if (!e.key.empty()) keys.insert(e.key);
            EXPECT_NE(std::string::npos, page.find(e.text))
                << s.page << " lacks --help's text for " << (e.key.empty() ? "a paragraph" : e.key) << ": " << e.text;
        }
        EXPECT_EQ(keys, pageKeys(roff, s.page)) << s.page;
    }
    // The usage lines of --help, spelt in the synopsis (roff's brackets
    // stand apart from what they enclose).
    std::string synopsis = page.substr(page.find("SYNOPSIS"), page.find("DESCRIPTION") - page.find("SYNOPSIS"));
    for (const char *apart : {"[ ", " ]"}) {
        for (std::size_t at; (at = synopsis.find(apart)) != std::string::npos;)
            synopsis.erase(at + (apart[0] == ' ' ? 0 : 1), 1);
    }
    for (const char *usage : {"fitplane [--weights COLUMN] [--by COLUMN] [FILE]", "fitplane --version | --help"}) {
        EXPECT_NE(std::string::npos, help.out.find(usage)) << usage;
        EXPECT_NE(std::string::npos, synopsis.find(usage)) << usage << " in " << synopsis;
    }
}

}  // namespace
}  // namespace fitplane_test
