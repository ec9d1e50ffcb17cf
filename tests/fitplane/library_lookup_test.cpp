// fitplane finds the library beside itself, then in the install's library
// directory relative to itself, then on the loader path; a copy of the
// program in a fresh directory tree shows each, with LD_LIBRARY_PATH removed
// from its environment so that only the lookup under test can succeed.

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "example_paths.h"
#include "known_planes.h"
#include "point_files.h"
#include "run_fitplane.h"

namespace fitplane_test {
namespace {

namespace fs = std::filesystem;

const char *const kFourPoints = kFirstExampleText;

class LibraryLookup : public ::testing::Test {
protected:
    // The program copied to dir/fitplane; the library copied as name into dir.
    std::string program(const std::string &dir)
    {
        fs::create_directories(scratch_.file(dir));
        const std::string p = scratch_.file(dir + "/fitplane");
        fs::copy_file(kFitplane, p);
        return p;
    }

    void library(const std::string &dir, const std::string &name, const std::string &from = kLibraryFile)
    {
        fs::create_directories(scratch_.file(dir));
        fs::copy_file(from, scratch_.file(dir + "/" + name));
    }

    Outcome run(const std::string &programPath, const std::vector<std::string> &args = {},
                const std::string &input = kFourPoints)
    {
        RunOptions options;
        options.stdinBytes = input;
        options.keepLoaderPath = false;
        options.program = programPath;
        return runFitplane(scratch_, args, options);
    }

    void expectFit(const Outcome &r)
    {
        EXPECT_EQ(0, r.status) << r.err;
        EXPECT_EQ(0u, r.out.find("plane: " + num(kFirstExamplePlane[0]) + " ")) << r.out;
    }

    ScratchDir scratch_;
};

TEST_F(LibraryLookup, BesideTheProgramBySoname)
{
    const std::string p = program("tree");
    library("tree", "libplanefit.so.1");
    expectFit(run(p));
}

TEST_F(LibraryLookup, BesideTheProgramByDevelopmentName)
{
    const std::string p = program("tree");
    library("tree", "libplanefit.so");
    expectFit(run(p));
}

TEST_F(LibraryLookup, InTheInstallLibraryDirectory)
{
    const std::string p = program("prefix/bin");
    library("prefix/bin/" + kLibdirFromBindir, "libplanefit.so.1");
    expectFit(run(p));
}

// The directory is the program file's, links resolved: a link to an
// installed fitplane still finds that install's library.
TEST_F(LibraryLookup, ThroughASymbolicLinkToTheProgram)
{
    const std::string p = program("prefix/bin");
    library("prefix/bin/" + kLibdirFromBindir, "libplanefit.so.1");
    fs::create_directories(scratch_.file("elsewhere"));
    const std::string link = scratch_.file("elsewhere/fitplane");
    fs::create_symlink(p, link);
    expectFit(run(link));
}

// A file that is not a loadable library is reported and passed over.
TEST_F(LibraryLookup, PassesOverAFileThatIsNotALibrary)
{
    const std::string p = program("prefix/bin");
    scratch_.write("prefix/bin/libplanefit.so.1", "not a shared library\n");
    library("prefix/bin/" + kLibdirFromBindir, "libplanefit.so.1");
    expectFit(run(p));
}

TEST_F(LibraryLookup, NowhereSaysWhereItLooked)
{
    const std::string p = program("alone");
    scratch_.write("alone/libplanefit.so", "not a shared library\n");
    const Outcome r = run(p);
    if (r.status == 0) GTEST_SKIP() << "a libplanefit is installed on the system's loader path";
    EXPECT_EQ(2, r.status);
    EXPECT_EQ("", r.out);
    EXPECT_EQ(0u, r.err.find("fitplane: cannot load the planefit library; tried:\n")) << r.err;
    const std::string dir = fs::path(p).parent_path().string();
    EXPECT_NE(std::string::npos, r.err.find("  " + dir + "/libplanefit.so.1: ")) << r.err;
    EXPECT_NE(std::string::npos, r.err.find("  " + dir + "/libplanefit.so: ")) << r.err;
    EXPECT_NE(std::string::npos, r.err.find("\n  libplanefit.so.1: ")) << r.err;
    EXPECT_NE(std::string::npos, r.err.find("LD_LIBRARY_PATH")) << r.err;
}

// --by fits through the batch library, found by the same search: without
// it the single library is not enough, and fitplane says which one is
// missing; beside the program it gives the table.
TEST_F(LibraryLookup, ByNeedsTheBatchLibrary)
{
    const std::string p = program("prefix/bin");
    library("prefix/bin", "libplanefit.so.1");
    const std::string labelled = "0 0 0 7\n1 0 0 7\n0 1 0 7\n1 1 0.1 7\n";
    const Outcome missing = run(p, {"--by", "4"}, labelled);
    if (missing.status == 0) GTEST_SKIP() << "a libplanefit_batch is installed on the system's loader path";
    EXPECT_EQ(2, missing.status);
    EXPECT_EQ("", missing.out);
    EXPECT_EQ(0u, missing.err.find("fitplane: cannot load the planefit batch library (libplanefit_batch, which --by "
                                   "needs); tried:\n"))
        << missing.err;
    EXPECT_NE(std::string::npos, missing.err.find("/prefix/bin/libplanefit_batch.so.1: ")) << missing.err;

    library("prefix/bin/" + kLibdirFromBindir, "libplanefit_batch.so.1", kBatchLibraryFile);
    const Outcome found = run(p, {"--by", "4"}, labelled);
    EXPECT_EQ(0, found.status) << found.err;
    EXPECT_EQ("label count nx ny nz d rms\n7 4 -0.04999922188921898 -0.049999221889218987 0.99749694516872844 "
              "0.025061798260000774 0.024937578707394228\n",
              found.out);
}

}  // namespace
}  // namespace fitplane_test
