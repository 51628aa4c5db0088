/*
 * Builds a reel's scenes one by one from a seed. Each scene draws its numbers from its own
 * ReelRandom, addressed by scene index, so a scene never depends on how many draws earlier scenes
 * used. At appends scenes until the asked frame is covered, and Pose turns a scene's start, pan
 * and zoom rate into the camera at any frame.
 */
#include "SceneScript.h"

#include "ReelRandom.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr SceneKind kKinds[] = {SceneKind::Meadow, SceneKind::Sunset, SceneKind::Beach, SceneKind::Forest,
                                SceneKind::Room};

void MakeThings(ReelRandom& random, Scene* scene)
{
    // Each scene holds one to four things.
    const int count = random.Int(1, 4);
    for (int i = 0; i < count; ++i) {
        MovingThing t;
        const CameraPose pose = scene->start;
        t.x = pose.x + random.Range(-0.6, 0.6);
        t.y = pose.y + random.Range(-0.3, 0.4);
        const double speed = random.Range(0.002, 0.008);
        const double angle = random.Range(0, 6.283185307179586);
        t.vx = speed * std::cos(angle);
        // Vertical speed is cut to 0.4 of horizontal, so things move mostly sideways.
        t.vy = 0.4 * speed * std::sin(angle);
        t.radius = random.Range(0.004, 0.012);
        for (uint8_t& c : t.rgb)
            c = uint8_t(random.Int(20, 235));
        scene->things.push_back(t);
    }
}

}  // namespace

CameraPose Scene::Pose(int frame) const
{
    // Frames outside the scene hold its first or last pose; a scene of length 0 always gives t =
    // 0.
    const int t = std::clamp(frame - first, 0, std::max(0, length - 1));
    CameraPose pose = start;
    pose.x += panX * t;
    pose.y += panY * t;
    // Zoom grows geometrically. Example: a rate of 1.001 over 100 frames gives about 1.105 times
    // the start.
    pose.zoom *= std::pow(zoomRate, t);
    return pose;
}

const Scene& SceneScript::At(int frame)
{
    frame = std::max(frame, 0);
    // Each appended scene starts where the previous one ends, so scenes tile the frames with no
    // gap.
    while (m_scenes.empty() || m_scenes.back().first + m_scenes.back().length <= frame) {
        const int first = m_scenes.empty() ? 0 : m_scenes.back().first + m_scenes.back().length;
        m_scenes.push_back(Make(int(m_scenes.size()), first));
    }
    // upper_bound finds the first scene starting after the frame, so the one before it holds the
    // frame. Scene 0 starts at 0 and frame is at least 0, so found is never the first element.
    const auto found = std::upper_bound(m_scenes.begin(), m_scenes.end(), frame,
                                        [](int f, const Scene& s) { return f < s.first; });
    return *(found - 1);
}

Scene SceneScript::Make(int index, int first) const
{
    ReelRandom random(m_seed, kSceneStream, uint64_t(index));
    Scene scene;
    scene.index = index;
    scene.first = first;
    // Scenes last 40 to 140 frames.
    scene.length = random.Int(40, 140);
    // Every reel shows a sunset early on, so a strongly coloured scene is always there.
    scene.kind = index == 1 ? SceneKind::Sunset : kKinds[random.Int(0, 4)];
    scene.seed = random.Next();
    scene.start = {random.Range(-0.2, 0.2), random.Range(0.45, 0.55), random.Range(1.0, 1.1)};
    // The four camera kinds are equally likely.
    switch (random.Int(0, 3)) {
    case 0:  // still camera
        break;
    case 1:  // slow pan, left or right
        scene.panX = (random.Chance(0.5) ? 1 : -1) * random.Range(0.0006, 0.002);
        break;
    case 2:  // pan with a little tilt
        scene.panX = (random.Chance(0.5) ? 1 : -1) * random.Range(0.0006, 0.0015);
        scene.panY = random.Range(-0.0003, 0.0003);
        break;
    default:  // slow zoom in
        scene.zoomRate = 1 + random.Range(0.0008, 0.002);
        break;
    }
    // One scene in three keeps its colour, so a reel has faded and unfaded scenes.
    scene.fadeShare = index % 3 == 2 ? 0 : random.Range(0.5, 1.0);
    // Things are drawn last from the same stream, so the draws above fix them.
    MakeThings(random, &scene);
    return scene;
}
