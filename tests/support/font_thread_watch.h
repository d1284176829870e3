#pragma once

#include <QStringList>

namespace testsupport {

// While alive, notes every font lookup Qt makes and the thread it runs on. Qt keeps one font
// cache per thread and logs each lookup that misses it under "qt.text.font.match", so a lookup
// on any thread but the GUI thread is text measured or drawn there, with font engines living in
// that thread's cache. Every other message goes on to the handler that was in place. One watch
// at a time.
class FontThreadWatch {
public:
    FontThreadWatch();
    ~FontThreadWatch();
    FontThreadWatch(const FontThreadWatch&) = delete;
    FontThreadWatch& operator=(const FontThreadWatch&) = delete;

    // Each thread other than the GUI thread that looked a font up, by name, once.
    QStringList offGuiThreads() const;
    // Lookups seen on any thread.
    int lookups() const;
};

} // namespace testsupport
