// The sound and camera devices come from a module opened on first use: it is
// found, and what it makes behaves as the callers expect.
#include "platform/media/Multimedia.h"

#include <QCoreApplication>
#include <QUrl>

#include <gtest/gtest.h>

TEST(MultimediaModuleTest, IsFoundAndMakesWorkingDevices)
{
    auto *devices = platform::multimedia();
    ASSERT_NE(devices, nullptr) << "the multimedia module is not where the program looks for it";
    EXPECT_EQ(platform::multimedia(), devices) << "opened once";

    // The sound effect is played by its slot's name.
    QObject *effect = devices->createSoundEffect(QUrl(QStringLiteral("qrc:/no-such.wav")), qApp);
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->parent(), qApp);
    EXPECT_GE(effect->metaObject()->indexOfSlot("play()"), 0);
    delete effect;

    // A camera opens exactly where the machine has one.
    EXPECT_EQ(devices->openCamera() != nullptr, devices->hasCamera());
}
