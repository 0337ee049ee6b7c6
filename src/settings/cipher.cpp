#include "settings/cipher.h"

#include "platform/erro.h"
#include "platform/codepage.h"
#include "platform/configprograma.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <algorithm>
#include <array>

namespace kor::inis {
namespace {

using quorvat::Erro;

// The largest RC4 key (2048 bits); the SHA-1 digest (160 bits) is shorter
// and is used whole.
constexpr int TamanhoMaximoChave = 256;

QString ErroOpenssl()
{
    const unsigned long codigo = ERR_get_error();
    ERR_clear_error();
    if (codigo == 0)
        return QStringLiteral("sem detalhes");
    char texto[256];
    ERR_error_string_n(codigo, texto, sizeof texto);
    return QString::fromLatin1(texto);
}

// OpenSSL 3 keeps RC4 in its legacy provider. It is loaded, with the default
// provider for SHA-1, into a library context of our own so that nothing else
// in the process sees legacy algorithms. Built once, kept for the process.
struct Algoritmos {
    EVP_CIPHER* Rc4 = nullptr;
    EVP_MD* Sha1 = nullptr;
    QString Falha;

    Algoritmos()
    {
        OSSL_LIB_CTX* contexto = OSSL_LIB_CTX_new();
        if (!contexto || !OSSL_PROVIDER_load(contexto, "legacy") || !OSSL_PROVIDER_load(contexto, "default")) {
            Falha = QStringLiteral("o provedor legado do OpenSSL não pôde ser carregado (%1)").arg(ErroOpenssl());
            return;
        }
        Rc4 = EVP_CIPHER_fetch(contexto, "RC4", nullptr);
        Sha1 = EVP_MD_fetch(contexto, "SHA1", nullptr);
        if (!Rc4 || !Sha1)
            Falha = QStringLiteral("o OpenSSL não oferece RC4 ou SHA-1 (%1)").arg(ErroOpenssl());
    }
};

const Algoritmos& Openssl()
{
    static const Algoritmos algoritmos;
    if (!algoritmos.Falha.isEmpty())
        throw Erro(
            QStringLiteral("A cifra dos arquivos de configuração não está disponível: %1.").arg(algoritmos.Falha));
    return algoritmos;
}

[[noreturn]] void FalhaOpenssl(const char* onde)
{
    throw Erro(QStringLiteral("A cifra dos arquivos de configuração falhou em %1: %2.")
                   .arg(QLatin1String(onde), ErroOpenssl()));
}

// Overwrites key material so that it does not outlive its use.
void Apagar(void* memoria, std::size_t tamanho)
{
    volatile auto* p = static_cast<volatile unsigned char*>(memoria);
    for (std::size_t i = 0; i < tamanho; ++i)
        p[i] = 0xFF;
}

// One cipher state. OpenSSL wipes the RC4 table when the state is released.
class EstadoRc4 {
public:
    EstadoRc4() : FCtx(EVP_CIPHER_CTX_new())
    {
        if (!FCtx)
            FalhaOpenssl("EVP_CIPHER_CTX_new");
    }
    ~EstadoRc4() { EVP_CIPHER_CTX_free(FCtx); }
    EstadoRc4(const EstadoRc4&) = delete;
    EstadoRc4& operator=(const EstadoRc4&) = delete;

    void Chavear(const unsigned char* chave, int tamanho)
    {
        const Algoritmos& alg = Openssl();
        if (!EVP_CipherInit_ex2(FCtx, alg.Rc4, nullptr, nullptr, 1, nullptr) ||
            !EVP_CIPHER_CTX_set_key_length(FCtx, tamanho) ||
            !EVP_CipherInit_ex2(FCtx, nullptr, chave, nullptr, 1, nullptr))
            FalhaOpenssl("the RC4 key schedule");
    }

    // Key: the SHA-1 digest of the pass phrase's bytes; the digest buffer is
    // wiped as soon as the key schedule has run.
    void ChavearComFrase(const QString& frase)
    {
        std::array<unsigned char, EVP_MAX_MD_SIZE> digesto{};
        unsigned int tamanho = 0;
        struct ApagarAoSair {
            std::array<unsigned char, EVP_MAX_MD_SIZE>& Buffer;
            ~ApagarAoSair() { Apagar(Buffer.data(), Buffer.size()); }
        } apagar{digesto};
        const QByteArray bytes = quorvat::ParaAnsi(frase);
        if (!EVP_Digest(bytes.constData(), std::size_t(bytes.size()), digesto.data(), &tamanho, Openssl().Sha1,
                        nullptr))
            FalhaOpenssl("SHA-1");
        Chavear(digesto.data(), std::min(int(tamanho), TamanhoMaximoChave));
    }

    void CopiarDe(const EstadoRc4& outro)
    {
        if (!EVP_CIPHER_CTX_copy(FCtx, outro.FCtx))
            FalhaOpenssl("EVP_CIPHER_CTX_copy");
    }

    // The bytes XORed with the next keystream bytes.
    QByteArray Aplicar(const QByteArray& dados)
    {
        QByteArray saida(dados.size(), Qt::Uninitialized);
        int escritos = 0;
        if (!dados.isEmpty() &&
            !EVP_CipherUpdate(FCtx, reinterpret_cast<unsigned char*>(saida.data()), &escritos,
                              reinterpret_cast<const unsigned char*>(dados.constData()), int(dados.size())))
            FalhaOpenssl("RC4");
        return saida;
    }

private:
    EVP_CIPHER_CTX* FCtx;
};

// The byte form of a text. Settings lines are nearly always ASCII, for which
// the Windows-1252 bytes are the Latin-1 ones and Qt's conversion is faster.
QByteArray BytesAnsi(const QString& texto)
{
    for (const QChar c : texto)
        if (c.unicode() >= 0x80)
            return quorvat::ParaAnsi(texto);
    return texto.toLatin1();
}

QString CifrarBytes(EstadoRc4& estado, const QString& texto)
{
    return QString::fromLatin1(primitivas::CodificarBase64(estado.Aplicar(BytesAnsi(texto))));
}

QString DecifrarBytes(EstadoRc4& estado, const QString& linha)
{
    // Base64 is ASCII; any other character becomes some byte that the
    // decoder treats as outside the alphabet.
    const QByteArray cifrado = primitivas::DecodificarBase64Leniente(BytesAnsi(linha));
    return quorvat::DeAnsi(estado.Aplicar(cifrado));
}

} // namespace

QString Cifrar(const QString& texto, const QString& frase)
{
    EstadoRc4 estado;
    estado.ChavearComFrase(frase);
    return CifrarBytes(estado, texto);
}

QString Decifrar(const QString& linha, const QString& frase)
{
    EstadoRc4 estado;
    estado.ChavearComFrase(frase);
    return DecifrarBytes(estado, linha);
}

QString FraseCifra() { return quorvat::ValorConfig(QStringLiteral("QUORVAT_CIPHER_PHRASE")); }

struct TCifraLinhas::Estado {
    EstadoRc4 Chaveado;
};

TCifraLinhas::TCifraLinhas(const QString& frase) : d(std::make_unique<Estado>()) { d->Chaveado.ChavearComFrase(frase); }

TCifraLinhas::~TCifraLinhas() = default;

QString TCifraLinhas::Cifrar(const QString& texto) const
{
    EstadoRc4 linha;
    linha.CopiarDe(d->Chaveado);
    return CifrarBytes(linha, texto);
}

QString TCifraLinhas::Decifrar(const QString& linha) const
{
    EstadoRc4 estado;
    estado.CopiarDe(d->Chaveado);
    return DecifrarBytes(estado, linha);
}

namespace primitivas {

QByteArray Sha1(const QByteArray& dados)
{
    QByteArray digesto(EVP_MAX_MD_SIZE, '\0');
    unsigned int tamanho = 0;
    if (!EVP_Digest(dados.constData(), std::size_t(dados.size()), reinterpret_cast<unsigned char*>(digesto.data()),
                    &tamanho, Openssl().Sha1, nullptr))
        FalhaOpenssl("SHA-1");
    digesto.truncate(tamanho);
    return digesto;
}

QByteArray Rc4(const QByteArray& chave, const QByteArray& dados)
{
    if (chave.isEmpty() || chave.size() > TamanhoMaximoChave)
        throw Erro(QStringLiteral("Uma chave RC4 tem de 1 a %1 bytes.").arg(TamanhoMaximoChave));
    EstadoRc4 estado;
    estado.Chavear(reinterpret_cast<const unsigned char*>(chave.constData()), int(chave.size()));
    return estado.Aplicar(dados);
}

QByteArray CodificarBase64(const QByteArray& dados)
{
    if (dados.isEmpty())
        return {};
    QByteArray texto(4 * ((dados.size() + 2) / 3) + 1, '\0');
    const int tamanho = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(texto.data()),
                                        reinterpret_cast<const unsigned char*>(dados.constData()), int(dados.size()));
    texto.truncate(tamanho);
    return texto;
}

QByteArray DecodificarBase64Leniente(const QByteArray& texto)
{
    constexpr unsigned char Preenchimento = 255;
    static const std::array<unsigned char, 256> valor = [] {
        std::array<unsigned char, 256> v{}; // outside the alphabet: 0
        for (int i = 0; i < 26; ++i) {
            v['A' + i] = static_cast<unsigned char>(i);
            v['a' + i] = static_cast<unsigned char>(26 + i);
        }
        for (int i = 0; i < 10; ++i)
            v['0' + i] = static_cast<unsigned char>(52 + i);
        v['+'] = 62;
        v['/'] = 63;
        v['='] = Preenchimento;
        return v;
    }();

    const qsizetype grupos = texto.size() / 4; // leftover characters are ignored
    QByteArray bytes(grupos * 3, Qt::Uninitialized);
    char* saida = bytes.data();
    const auto* p = reinterpret_cast<const unsigned char*>(texto.constData());
    for (qsizetype g = 0; g < grupos; ++g, p += 4) {
        const unsigned a = valor[p[0]], b = valor[p[1]], c = valor[p[2]], d = valor[p[3]];
        *saida++ = char((a * 4 + b / 16) & 0xFF);
        if (c == Preenchimento)
            continue;
        *saida++ = char((b * 16 + c / 4) & 0xFF);
        if (d == Preenchimento)
            continue;
        *saida++ = char((c * 64 + d) & 0xFF);
    }
    bytes.truncate(saida - bytes.constData());
    return bytes;
}

} // namespace primitivas

} // namespace kor::inis
