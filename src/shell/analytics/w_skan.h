#pragma once

#include "kit/models/w_recorder_method_channel_result.h"

#include <qcorotask.h>

namespace engine {
class BinaryMessenger;
}

// The install-conversion report on the host channel "wSkan". No plug-in of this system serves the
// channel, so the call fails; callers ignore that.
class WSkan {
public:
    static WSkan& instance();

    // The application's end of the host channels; set at start-up.
    void setMessenger(engine::BinaryMessenger* messenger) { m_messenger = messenger; }

    // Invokes "updateConversionValue" with {"value": "install"} and reads the reply, a JSON text.
    // Fails with WException when there is no messenger, nobody answers, or the host reports an
    // error.
    QCoro::Task<WRecorderMethodChannelResult> updateConversionValue();

private:
    WSkan() = default;

    engine::BinaryMessenger* m_messenger = nullptr;
};
