// fitplane finds the library beside itself, then in the install's library
// directory relative to itself, then on the loader path; a copy of the
// program in a fresh directory tree shows each, with LD_LIBRARY_PATH removed
// from its environment so that only the lookup under test can succeed.

#include <sys/stat.h>

#include <filesystem>
#include <string>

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

    void library(const std::string &dir, const std::string &name)
    {
        fs::create_directories(scratch_.file(dir));
        fs::copy_file(kLibraryFile, scratch_.file(dir + "/" + name));
    }

    Outcome run(const std::string &programPath)
    {
        RunOptions options;
        options.stdinBytes = kFourPoints;
        options.keepLoaderPath = false;
        options.program = programPath;
        return runFitplane(scratch_, {}, options);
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

}  // namespace
}  // namespace fitplane_test
