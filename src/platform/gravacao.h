#pragma once
// The one way the programs write a file, whatever it holds (settings files,
// kor.ini and its .bak, the run log, undo files, PDFs).
//
// The new contents go to a temporary file created exclusively beside the
// target (never through a symlink); every write and the close are checked,
// the file is flushed to disk, renamed over the target and the folder is
// flushed too. Any failure before the rename removes the temporary file and
// leaves the target byte for byte as it was; every failure raises EArquivo.
//
// A replaced file keeps its owner, group and mode. What the write could not
// keep is refused before anything is written: a symlink at the path (it is
// neither followed nor replaced), a file with several names (hard links: the
// rename would part them), a file the process may not write, or one whose
// owner or group the process may not give the new file.

#include <QByteArray>
#include <QString>
#include <optional>
#include <sys/types.h>

namespace quorvat {

struct TDonoModo {
    uid_t Dono = 0;
    gid_t Grupo = 0;
    mode_t Modo = 0600;
};

struct TOpcoesGravacao {
    // The mode of a file created where none was; the umask applies.
    mode_t ModoNovo = 0666;
    // A copy the program keeps of another file (kor.ini.bak): it takes these
    // owner, group and mode, and whatever is at its path (a symlink, a file
    // of several names, another user's file) is replaced, never written
    // through.
    std::optional<TDonoModo> Copia;
};

class TGravacaoArquivo {
public:
    // Checks the target and creates the temporary file.
    explicit TGravacaoArquivo(const QString& caminho, const TOpcoesGravacao& opcoes = {});
    // Unfinished: the temporary file is removed and the target untouched.
    ~TGravacaoArquivo();
    TGravacaoArquivo(const TGravacaoArquivo&) = delete;
    TGravacaoArquivo& operator=(const TGravacaoArquivo&) = delete;

    void Escrever(const char* dados, qsizetype tamanho);
    void Escrever(const QByteArray& bytes) { Escrever(bytes.constData(), bytes.size()); }
    // Flushes, gives the file its owner and mode, renames it over the target
    // and flushes the folder.
    void Concluir();
    // Drops what was written; the target stays as it was.
    void Cancelar();

    const QString& Caminho() const { return FCaminho; }
    // The owner, group and mode the file will have: those of the file it
    // replaces (or of the copy's original); nothing for a new file.
    const std::optional<TDonoModo>& Atributos() const { return FAtributos; }

private:
    [[noreturn]] void Falhar(const QString& motivo);

    QString FCaminho;
    QByteArray FTemporario;
    int FDescritor = -1;
    std::optional<TDonoModo> FAtributos; // applied before the rename
};

// Writes the whole file at once, as above.
void GravarArquivo(const QString& caminho, const QByteArray& bytes, const TOpcoesGravacao& opcoes = {});

// Creates the folder (and its parents) for files of this user alone: the
// last folder is 0700, and one that exists and belongs to the user loses any
// access of others. Raises EArquivo when it cannot be made.
void CriarPastaPrivada(const QString& pasta);

} // namespace quorvat
