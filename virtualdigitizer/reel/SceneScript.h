// The scenes of a procedural reel, chosen from a seed: where each cut falls, what each
// scene shows, how its camera moves and which small things move through it. Scenes are
// drawn up lazily in film order; the same seed always gives the same reel.
#pragma once

#include <cstdint>
#include <vector>

enum class SceneKind { Meadow, Sunset, Beach, Forest, Room };

struct CameraPose {
    double x = 0, y = 0;  // centre of view in scene units (1 = picture height at zoom 1)
    double zoom = 1;
};

// A small disc that moves in a straight line through the scene, in scene units per frame.
struct MovingThing {
    double x = 0, y = 0, vx = 0, vy = 0;
    double radius = 0;
    uint8_t rgb[3] = {0, 0, 0};
};

struct Scene {
    int index = 0;
    int first = 0;   // first film frame
    int length = 0;  // frames
    SceneKind kind = SceneKind::Meadow;
    uint64_t seed = 0;
    CameraPose start;
    double panX = 0, panY = 0;  // scene units per frame
    double zoomRate = 1;        // zoom factor per frame
    double fadeShare = 0;       // 0 unfaded .. 1 the reel's strongest fade
    std::vector<MovingThing> things;

    CameraPose Pose(int frame) const;
    bool Contains(int frame) const { return frame >= first && frame < first + length; }
};

class SceneScript {
public:
    explicit SceneScript(uint64_t seed) : m_seed(seed) {}

    // The scene holding film frame `frame` (frames before 0 count as frame 0).
    const Scene& At(int frame);

private:
    Scene Make(int index, int first) const;

    uint64_t m_seed;
    std::vector<Scene> m_scenes;
};
