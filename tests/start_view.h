#pragma once
// Views for the pick tests: a camera with its matrices and viewport in double, as
// the picks take them, and the program's start view (level, 1000 above the
// ground) in its first window size (tests only).
#include "engine/gl/GLcamera.h"

struct PickView {
    explicit PickView(int width = 1032, int height = 668, float zFar = 1600000.0f)
    {
        view.SetPerspective(6.0f, zFar, width, height);
        Place(*view.GetPosition(), *view.GetRotation());
    }
    void Place(const CVec3& position, const CVec3& rotation)
    {
        view.SetPosition(position);
        view.SetRotation(rotation);
        view.GetModelView().LoadIdentity(); // as each frame starts
        view.Update();
        for (int i = 0; i < 16; ++i) {
            modelView[i] = view.GetModelView().GetMatrix()[i];
            projection[i] = view.GetProjection().GetMatrix()[i];
        }
        for (int i = 0; i < 4; ++i)
            viewport[i] = view.GetViewport()[i];
    }
    // The window point (from the top) where p is drawn.
    bool Project(const CVec3& p, double& x, double& y) const
    {
        double wx = 0, wy = 0, wz = 0;
        if (!CGLview::ProjectD(p.x, p.y, p.z, modelView, projection, viewport, &wx, &wy, &wz))
            return false;
        x = wx;
        y = double(viewport[3]) - wy;
        return true;
    }
    // The pointer's ray: its points on the near and the far plane.
    bool Ray(int x, int y, double p0[3], double p1[3]) const
    {
        const double wy = double(viewport[3]) - double(y);
        return CGLview::UnProjectD(x, wy, 0.0, modelView, projection, viewport, &p0[0], &p0[1], &p0[2]) &&
               CGLview::UnProjectD(x, wy, 1.0, modelView, projection, viewport, &p1[0], &p1[1], &p1[2]);
    }

    CGLcamera view;
    double modelView[16];
    double projection[16];
    int viewport[4];
};

struct StartView : PickView {
    StartView() { Place(*view.GetPosition(), CVec3(90.0f, 0.0f, 0.0f)); }
    // Where the pointer's ray meets the plane z = 75.
    bool Pick(int x, int y, CVec3& p) const
    {
        return CGLview::PickOnPlaneD(GLPoint{x, y}, 75.0, modelView, projection, viewport, p);
    }
};
