// The frame of the scene: gate, radar, camera, editing, terrain, tracks, models,
// overlay, swap.
#include "app/scene/GLscene.h"
#include "engine/gl/GLcontext.h"
#include "engine/gl/GLprimitives.h"
#include "engine/models/GLmaterial.h"
#include "foundation/core/InputState.h"
#include "foundation/math/NumberClamp.h"
#include "platform/GL.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

// Nothing is drawn before Create succeeds or while the gate holds the frame back. The counters
// reset here feed the status line drawn at the end of this frame.
void CGLscene::RenderFrame(unsigned nowMs)
{
    if (!m_created || !m_gate.Pass(m_timer.GetSeconds()))
        return;
    CGLcamera* view = m_view;
    m_collisions = 0;
    m_meshesDrawn = 0;
    m_terrainDrawn = 0;
    m_hostsDrawn = 0;

    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glPolygonMode(GL_FRONT_AND_BACK, m_wireframe ? GL_LINE : GL_FILL);
    // ten views share one context: load the current one's projection
    view->SetProjectionMode();
    view->GetProjection().LoadToGL();
    view->SetModelViewMode();

    // the 10 ms step: the radar before the camera moves (a jump it makes is drawn
    // in this frame), the editing feed once the camera has moved, so that the
    // marker is drawn where the pointer is in this frame
    const bool step = nowMs - m_last10ms > 10u;
    // The unsigned subtraction survives wraparound: a last value of 4294967290 and a now of 5 give
    // 11, which is a step. The test is strict, so exactly 10 ms waits one more frame.
    bool radarTook = false;
    if (step) {
        m_last10ms = nowMs;
        radarTook = GetRadar().Update(view);
    }
    MoveCamera(view);
    view->UpdateFrustum();
    if (step)
        FeedStep(view, radarTook);
    // Draws the terrain in the frustum just updated and counts the chunks drawn into
    // m_terrainDrawn for the LOD field.
    Render(view, &m_terrainDrawn);

    const float sun[4] = {0.4f, -0.3f, 0.85f, 0.0f}; // world direction, set under the view matrix
    // A w of 0 makes LIGHT0 directional. GL transforms the position by the modelview current at
    // this call, so it is set each frame after the camera has moved.
    glLightfv(GL_LIGHT0, GL_POSITION, sun);
    m_hostsDrawn = m_trackSets.Render(view, &GetFont(), g_InputState.IsEditMode());
    m_flare.TestVisible(view);

    RenderModels(view);
    // An identity modelview, so that the overlay is drawn in screen coordinates.
    view->GetModelView().LoadIdentity();
    view->GetModelView().LoadToGL();
    DrawStatus(view);
    CGLcontext::SwapBuffers();
    // The scripts are told of the image only after the swap.
    RaiseOnImage();

    m_frameRate = m_timer.GetSmoothRate();
    m_timer.Tick();
    ++m_frames;
}

void CGLscene::MoveCamera(CGLcamera* view)
{
    const int ride = m_trackSets.GetRideCount();
    if (view->GetIndex() == 1 && ride > 0) {
        // The ride count can fall between frames, so an index out of range starts again at set 0.
        if (m_trackCamSet < 0 || m_trackCamSet >= ride)
            m_trackCamSet = 0;
        CSplineDot& set = m_trackSets.GetSet(m_trackCamSet);
        // When the camera reports the end of a set, it moves on to the next and wraps around: with
        // 3 sets, set 2 goes on to set 0.
        if (m_trackCam.GetNextTrackCam(view, set, set.m_Name.c_str()))
            m_trackCamSet = (m_trackCamSet + 1) % ride;
        view->Update();
        return;
    }
    // Every view other than 1, and view 1 when there is no set to ride, moves from input and is
    // held to the ground, counting collisions for the COL field.
    view->UpdateFromInput(false);
    FollowGround(view, &m_collisions);
}

// Runs the feed step outside the frame, with the radar taking no input.
void CGLscene::EditTracks(CGLcamera* view) { FeedStep(view, false); }

void CGLscene::FeedStep(CGLcamera* view, bool radarTookInput)
{
    TrackEditState state;
    state.editMode = g_InputState.IsEditMode();
    state.captured = g_InputState.IsCaptured();
    state.radarTookInput = radarTookInput;
    // The feed gets copies of the matrices and the viewport as they stand after this frame's
    // camera move.
    std::copy_n(view->GetModelView().GetMatrix(), 16, state.view.modelView);
    std::copy_n(view->GetProjection().GetMatrix(), 16, state.view.projection);
    std::copy_n(view->GetViewport(), 4, state.view.viewport);
    m_feed.Step(m_trackSets.GetEdited(), CTrackEditFeed::Read(g_InputState), state, *view->GetPosition(),
                [this, view](int x, int y, CVec3& p) { return PickGround(view, x, y, p); }, m_lookup);
    // Runs after the feed, so the change count it reads includes this step's edits.
    m_autoSave.Step(m_trackSets.GetEdited());
}

bool CGLscene::PickGround(CGLcamera* view, int x, int y, CVec3& point)
{
    double modelView[16], projection[16];
    std::copy_n(view->GetModelView().GetMatrix(), 16, modelView);
    std::copy_n(view->GetProjection().GetMatrix(), 16, projection);
    return CGLterrain::PickGround(GLPoint{x, y}, modelView, projection, view->GetViewport(), kGroundLift, point);
}

std::string CGLscene::GetStatusText() const
{
    const CGLcamera& view = *m_view;
    const CVec3& r = *view.GetRotation();
    const CVec3& p = *view.GetPosition();
    char text[512];
    // snprintf truncates the text at 511 characters. The fields are rate, rotation, position,
    // meshes loaded/drawn, chunks/chunks drawn, hosts loaded/drawn, collisions and speed.
    std::snprintf(text, sizeof(text),
                  "FPS [%0.0f] ROT(%4.2f,%4.2f,%0.2f) POS(%4.2f,%0.2f,%4.2f) OBJ(%4d/%4d) LOD(%4d/%4d) TRK(%4d/%4d) "
                  "COL(%d)  SPEED(%0d)",
                  double(m_frameRate), double(r.x), double(r.y), double(r.z), double(p.x), double(p.y), double(p.z),
                  m_models.GetMeshesLoaded(), m_meshesDrawn, m_chunkCount, m_terrainDrawn,
                  m_trackSets.GetHostsLoaded(), m_hostsDrawn, m_collisions, ClampToInt(view.GetSpeed()));
    return text;
}

void CGLscene::DrawStatus(CGLcamera* view)
{
    view->SetProjectionMode();
    // Pushed here and popped at the end, so the view's projection is left as it was found.
    glPushMatrix();
    glLoadIdentity();
    view->Ortho2D();
    // the overlay is drawn filled in a wireframe frame; the next frame sets lines again
    if (m_wireframe)
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);

    glLineWidth(2.0f);
    glColor3f(1.0f, 1.0f, 1.0f);
    const CVec3 bar(0.3f, 0.45f, 0.75f);
    CGLmaterial material(bar, bar, bar, 0.0f, 0.0f, 0.0f, 0.0f);
    material.Apply(false, 0.0f);
    glColor3f(bar.x, bar.y, bar.z);
    // A bar from x 10 to 1128 and y 10 to 40, behind the text drawn at (30, 30).
    GLDrawQuadNormals(CVec3(1128, 10, 0), CVec3(1128, 40, 0), CVec3(10, 40, 0), CVec3(10, 10, 0));
    glColor3f(1.0f, 1.0f, 1.0f);
    material.Unapply();
    glLineWidth(1.0f);

    GetFont().Draw(CVec3(30.0f, 30.0f, 0.0f), GetStatusText().c_str(), true);
    GetRadar().Draw(view, &GetFont());
    if (g_InputState.IsEditMode())
        DrawEditFrame(view);

    // the flare is drawn in device coordinates
    view->SetProjectionMode();
    glLoadIdentity();
    view->SetModelViewMode();
    view->GetModelView().LoadIdentity();
    view->GetModelView().LoadToGL();
    m_flare.Draw(view);

    view->SetProjectionMode();
    glPopMatrix();
    view->SetModelViewMode();
}

void CGLscene::DrawEditFrame(CGLcamera* view)
{
    const float W = float(view->GetWidth()), H = float(view->GetHeight());
    glColor4f(1.0f, 0.0f, 0.0f, 0.75f);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_LINE_STIPPLE);
    glLineStipple(1, 0x0FFF);
    glLineWidth(5.0f);
    glBegin(GL_LINES);
    // Each edge gets two lines, one on the edge and one 5 pixels inside it.
    for (float y : {0.0f, 5.0f, H, H - 5.0f}) {
        glVertex2f(0.0f, y);
        glVertex2f(W, y);
    }
    for (float x : {0.0f, 5.0f, W, W - 5.0f}) {
        glVertex2f(x, 0.0f);
        glVertex2f(x, H);
    }
    glEnd();
    // Blend, line width, stipple and colour are reset so that later drawing starts from plain
    // state.
    glDisable(GL_BLEND);
    glLineWidth(1.0f);
    glDisable(GL_LINE_STIPPLE);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
}

void CGLscene::ReadScreen(const char* /*fileName*/)
{
    const int w = m_view->GetWidth(), h = m_view->GetHeight();
    std::vector<unsigned char> pixels(size_t(w) * size_t(h) * 4);
    glReadPixels(0, 0, w, h, GL_BGR, GL_UNSIGNED_BYTE, pixels.data());
}
