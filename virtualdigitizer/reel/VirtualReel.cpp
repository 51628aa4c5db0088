/*
 * Builds a reel from its settings and draws or describes any frame of it. Create rejects pictures
 * smaller than 2 x 2 and stripe settings, then chooses procedural scenes or media content. The
 * constructor pairs that content with a DefectScript of the same size. Truth joins the content's
 * shot description with the settings' fade and the defect script's values. Render draws the
 * content at no offset for Clean; otherwise it draws at the truth's dx and dy and paints the
 * defects only for Faulted.
 */
#include "VirtualReel.h"

#include "DefectPainter.h"
#include "DefectScript.h"
#include "MediaContent.h"
#include "SceneContent.h"

std::unique_ptr<VirtualReel> VirtualReel::Create(const ReelSettings& settings, int width, int height,
                                                 std::string* problem)
{
    // Either side below 2 fails, so 1 x 600 is refused before any content is opened.
    if (width < 2 || height < 2) {
        *problem = "a reel picture needs at least 2 x 2 pixels";
        return nullptr;
    }
    if (settings.Stripes()) {
        *problem = "stripes are drawn by the digitizer itself";
        return nullptr;
    }
    std::unique_ptr<ReelContent> content;
    if (settings.Scenes())
        content = std::make_unique<SceneContent>(settings.seed, width, height, settings.weave);
    else
        content = MediaContent::Open(settings.content, width, height, problem);
    if (!content)
        return nullptr;
    // The constructor is private, so make_unique cannot reach it.
    return std::unique_ptr<VirtualReel>(new VirtualReel(settings, width, height, std::move(content)));
}

VirtualReel::VirtualReel(const ReelSettings& settings, int width, int height, std::unique_ptr<ReelContent> content)
    : m_settings(settings),
      m_width(width),
      m_height(height),
      m_content(std::move(content)),
      m_defects(std::make_unique<DefectScript>(settings, width, height))
{
}

VirtualReel::~VirtualReel() = default;

FrameTruth VirtualReel::Truth(int frame)
{
    FrameTruth truth;
    truth.frame = frame;
    const ReelContent::Shot shot = m_content->Describe(frame);
    truth.scene = shot.scene;
    truth.cut = shot.cut;
    truth.cameraX = shot.pose.x;
    truth.cameraY = shot.pose.y;
    truth.zoom = shot.pose.zoom;
    truth.motionX = shot.motionX;
    truth.motionY = shot.motionY;
    // The shot's share is scaled by the settings' fade: a share of 0.5 with fade 0.84 gives 0.42.
    truth.fade = shot.fadeShare * m_settings.fade;
    // dx and dy, which Render reads, are not set above; they come from the defect script or
    // FrameTruth's defaults.
    m_defects->Fill(&truth);
    return truth;
}

bool VirtualReel::Render(int frame, Look look, RgbImage* out)
{
    out->Resize(m_width, m_height);
    // Clean skips Truth entirely, so no defect state is computed for it.
    if (look == Look::Clean)
        return m_content->Draw(frame, 0, 0, out);
    // CleanWoven and Faulted draw at the same weave offset; only Faulted gets the defects painted
    // on top.
    const FrameTruth truth = Truth(frame);
    const bool ok = m_content->Draw(frame, truth.dx, truth.dy, out);
    if (look == Look::Faulted)
        DefectPainter::Apply(truth, out);
    return ok;
}
