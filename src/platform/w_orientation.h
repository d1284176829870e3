#pragma once

#include <QList>

enum class WDeviceOrientation { portraitUp, landscapeLeft, landscapeRight };

// The orientations the app allows the device to take.
class WOrientationService {
public:
    virtual ~WOrientationService() = default;
    virtual void setPreferredOrientations(QList<WDeviceOrientation> orientations) = 0;
};

// A desktop window has no device orientation: requests change nothing.
class WFixedOrientation : public WOrientationService {
public:
    void setPreferredOrientations(QList<WDeviceOrientation>) override { }
};
