#pragma once
// Finding a window's controls as the operator knows them: by their names.

#include <QObject>
#include <QString>
#include <gtest/gtest.h>

namespace dpm::test {

// The child of `root` named `name`; a failure of the test when there is none.
template <class T> T* child(const QObject& root, const QString& name) {
    T* found = root.findChild<T*>(name);
    if (!found)
        ADD_FAILURE() << "no " << name.toStdString() << " in " << root.objectName().toStdString();
    return found;
}

} // namespace dpm::test
