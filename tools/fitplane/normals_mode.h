// fitplane --normals K [--radius R] [--viewpoint X,Y,Z] [--ascii]: the plane
// of every point's neighbourhood, from libplanefit_normals (loaded at run
// time as the other libraries are), written as a PLY file on standard output
// with the vertex properties x y z nx ny nz curvature, all doubles.
#ifndef FITPLANE_NORMALS_MODE_H
#define FITPLANE_NORMALS_MODE_H

#include <cstdint>
#include <functional>
#include <limits>
#include <string>

#include "input_source.h"
#include "point_set.h"

namespace fitplane {

class NormalsMode {
public:
    enum class Parsed { NotThis, Taken, Bad };

    // Takes argv[i] (and its value, moving i past it) if it is one of the
    // mode's options: --normals K, --radius R, --viewpoint X,Y,Z, --ascii,
    // each also as --name=value.  Bad: error says why.
    Parsed parse(int argc, char **argv, int &i, std::string &error);

    // Any of the options given: the run is the mode's (run() refuses the
    // others without --normals).
    bool requested() const;

    // The whole run once the arguments are parsed: checks that they go
    // together (with --weights and --by they do not), loads the library,
    // reads the points with read, computes and writes the PLY file.
    // Returns fitplane's exit status: 0 written, 1 bad usage or input or no
    // memory, 2 the normals library cannot be loaded.
    using Reader = std::function<PointSet(InputSource &, std::string &warning)>;
    int run(const std::string &path, const ReadOptions &options, const Reader &read) const;

private:
    bool requested_ = false;
    bool anyOption_ = false;
    std::uint32_t k_ = 0;
    double radius_ = std::numeric_limits<double>::infinity();
    bool hasViewpoint_ = false;
    double viewpoint_[3] = {0, 0, 0};
    bool ascii_ = false;
};

}  // namespace fitplane

#endif  // FITPLANE_NORMALS_MODE_H
