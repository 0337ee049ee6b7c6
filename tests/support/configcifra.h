#pragma once
// Tests that encipher or decipher read the pass phrase from the shipped
// quorvat.conf, never from the environment of whoever runs them, and format
// in Brazilian Portuguese.

#include "platform/configprograma.h"
#include "platform/regional.h"

#include <QLocale>
#include <QString>
#include <gtest/gtest.h>

namespace quorvat::teste {

inline void UsarConfigDistribuida()
{
    qunsetenv("QUORVAT_CIPHER_PHRASE");
    DefinirArquivoConfig(QStringLiteral(QUORVAT_SOURCE_DIR "/packaging/quorvat.conf"));
    DefinirRegional(QLocale(QLocale::Portuguese, QLocale::Brazil));
}

class ComConfigDistribuida : public ::testing::Test {
protected:
    void SetUp() override { UsarConfigDistribuida(); }
};

} // namespace quorvat::teste
