// Any bytes as a settings file: decoding by byte-order mark, splitting into
// lines, deciphering (when the first byte is odd) and taking key=value apart,
// as TFileIniSource and CarregarLinhas do.
#include "platform/textfile.h"
#include "settings/cipher.h"
#include "settings/inis.h"

#include <QHash>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace kor::inis;

namespace {

void Exigir(bool condicao)
{
    if (!condicao)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho)
{
    static const TCifraLinhas cifra(QStringLiteral("frase de teste"));
    if (tamanho == 0)
        return 0;
    const bool cifrado = dados[0] & 1;
    const QByteArray bytes(reinterpret_cast<const char*>(dados) + 1, qsizetype(tamanho - 1));

    quorvat::Codificacao cod{};
    const QString texto = quorvat::DecodificarTexto(bytes, &cod);
    Exigir(!texto.contains(QChar(u'\0')));
    const QStringList linhas = quorvat::DividirLinhas(texto);
    Exigir(linhas.size() <= texto.size());

    QHash<QString, QString> mapa;
    QString chave, valor;
    for (const QString& linha : linhas) {
        Exigir(!linha.contains(u'\r') && !linha.contains(u'\n'));
        const QString conteudo = cifrado ? cifra.Decifrar(linha) : linha;
        if (SepararEntrada(conteudo, chave, valor)) {
            Exigir(!chave.isEmpty() && !chave.contains(u'='));
            Exigir(chave + u'=' + valor == conteudo);
            mapa.insert(chave, valor);
        } else {
            Exigir(conteudo.indexOf(u'=') <= 0);
        }
    }
    return 0;
}
