#pragma once

#include <QTemporaryDir>
#include <gtest/gtest.h>

// Points the settings store at a fresh folder for one test.
class ConfigHomeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        saved = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
    }
    void TearDown() override { qputenv("XDG_CONFIG_HOME", saved); }

    QTemporaryDir home;
    QByteArray saved;
};
