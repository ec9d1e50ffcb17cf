// The commands docs/fitplane.md shows, run as shown from the top of the
// source tree: each must print exactly the block that follows it.  The page
// is read here, so the text a reader sees is the text that is checked.
//
// A command is the last line of a ```sh block, either
//     build/default/fitplane ARGS
// or  printf 'INPUT' | build/default/fitplane ARGS
// (ARGS without quotes or blanks inside them), and its output is the next
// fenced block.

#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "example_paths.h"
#include "run_fitplane.h"

namespace fitplane_test {
namespace {

struct DocumentedRun {
    std::string command;  // as the page spells it
    std::vector<std::string> args;
    std::string stdinBytes;
    std::string output;
};

std::vector<std::string> words(const std::string &text)
{
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// printf's escapes, as far as the page uses them.
std::string unescaped(const std::string &s)
{
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == 'n') {
            out += '\n';
            ++i;
        } else {
            out += s[i];
        }
    }
    return out;
}

std::vector<DocumentedRun> documentedRuns(const std::string &page)
{
    static const std::regex kPlain("build/default/fitplane((?: [^ '\"|]+)*)");
    static const std::regex kPiped("printf '([^']*)' \\| build/default/fitplane((?: [^ '\"|]+)*)");
    std::istringstream in(page);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);

    std::vector<DocumentedRun> runs;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] != "```sh") continue;
        std::size_t end = i + 1;
        while (end < lines.size() && lines[end] != "```") ++end;
        if (end == lines.size() || end == i + 1) break;
        const std::string last = lines[end - 1].substr(0, lines[end - 1].find("  #"));
        std::smatch m;
        DocumentedRun run;
        run.command = last;
        if (std::regex_match(last, m, kPlain)) {
            run.args = words(m[1]);
        } else if (std::regex_match(last, m, kPiped)) {
            run.stdinBytes = unescaped(m[1]);
            run.args = words(m[2]);
        } else {
            i = end;
            continue;
        }
        // The output: the next fenced block, after blank lines only.
        std::size_t open = end + 1;
        while (open < lines.size() && lines[open].empty()) ++open;
        if (open == lines.size() || lines[open] != "```") {
            ADD_FAILURE() << "no output block after " << last;
            break;
        }
        std::size_t close = open + 1;
        for (; close < lines.size() && lines[close] != "```"; ++close) run.output += lines[close] + "\n";
        runs.push_back(run);
        i = close;
    }
    return runs;
}

TEST(DocumentedRuns, PrintWhatThePageShows)
{
    const std::vector<DocumentedRun> runs = documentedRuns(readFile(kSourceDir + "/docs/fitplane.md"));
    std::set<std::string> commands;
    for (const DocumentedRun &run : runs) {
        commands.insert(run.command);
        ScratchDir scratch;
        RunOptions options;
        options.workingDirectory = kSourceDir;
        options.stdinBytes = run.stdinBytes;
        const Outcome r = runFitplane(scratch, run.args, options);
        EXPECT_EQ(0, r.status) << run.command << "\n" << r.err;
        EXPECT_EQ("", r.err) << run.command;
        EXPECT_EQ(run.output, r.out) << run.command;
    }
    // A page whose markup the reader above no longer recognises must not
    // pass by checking nothing.
    for (const char *shown : {"build/default/fitplane examples/data/patch.xyz",
                              "build/default/fitplane --by label examples/data/segments.ply",
                              "printf '0 0 0\\n1 0 0\\n0 1 0\\n1 1 0.1\\n' | build/default/fitplane"}) {
        EXPECT_EQ(1u, commands.count(shown)) << shown;
    }
}

}  // namespace
}  // namespace fitplane_test
