#pragma once
// The environment view tests: the configuration fixture, the map message helpers, and the
// event loop run until the posted work (board messages, repaints, deferred rebuilds) is done.

#include "../EnvTestSupport.h"
#include "../MapXmlTestSupport.h"

#include <QCoreApplication>

namespace envtest {

inline void Settle()
{
    for (int i = 0; i < 50; ++i)
        QCoreApplication::processEvents();
}

} // namespace envtest
