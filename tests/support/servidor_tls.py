#!/usr/bin/env python3
"""HTTPS test server on 127.0.0.1 that records the decrypted requests.

Prints "PORTA <n>" once listening. For every accepted connection it creates
conexao-<n> in the record folder, and once the request has been read (in
full, or as far as the client sent it; nothing when it sent nothing) writes its raw bytes to pedido-<n>.bin,
before answering as the mode says:

  responder     status line, Content-Length (or chunked) and the body
  ate-fechar    status line and the body, ended by closing the connection
  gotejar       like responder, but the body one byte at a time, --atraso
                ms apart
  cortar        Content-Length larger than the body, then close
  fechar        close without answering
  mudo          say nothing until the client goes away
  mudo-tls      accept TCP but never take part in the TLS handshake
"""
import argparse
import os
import socket
import ssl
import sys
import threading
import time

args = None
contador = 0
trava = threading.Lock()


def ler_pedido(conexao):
    dados = b""
    while b"\r\n\r\n" not in dados:
        parte = conexao.recv(65536)
        if not parte:
            return dados
        dados += parte
    cabecalho, _, corpo = dados.partition(b"\r\n\r\n")
    tamanho = 0
    for linha in cabecalho.split(b"\r\n")[1:]:
        nome, _, valor = linha.partition(b":")
        if nome.strip().lower() == b"content-length":
            tamanho = int(valor.strip())
    while len(corpo) < tamanho:
        parte = conexao.recv(65536)
        if not parte:
            break
        corpo += parte
    return cabecalho + b"\r\n\r\n" + corpo


def esperar_fim(conexao):
    try:
        while conexao.recv(65536):
            pass
    except (OSError, ssl.SSLError):
        pass


def gravar(nome, dados):
    caminho = os.path.join(args.pasta, nome)
    with open(caminho + ".tmp", "wb") as f:
        f.write(dados)
    os.replace(caminho + ".tmp", caminho)


def resposta():
    corpo = bytes.fromhex(args.corpo)
    linhas = [b"HTTP/1.1 %d Teste" % args.status]
    linhas += [c.encode() for c in args.cabecalho]
    if args.modo == "responder" and args.chunked:
        linhas.append(b"Transfer-Encoding: chunked")
        partes = b"".join(b"%x\r\n%s\r\n" % (len(corpo[i:i + 5]), corpo[i:i + 5])
                          for i in range(0, len(corpo), 5))
        corpo = partes + b"0\r\n\r\n"
    elif args.modo in ("responder", "gotejar"):
        linhas.append(b"Content-Length: %d" % len(corpo))
    elif args.modo == "cortar":
        linhas.append(b"Content-Length: %d" % (len(corpo) + 10))
    linhas.append(b"Connection: close")
    return b"\r\n".join(linhas) + b"\r\n\r\n" + corpo


def atender(bruta, numero, contexto):
    gravar("conexao-%d" % numero, b"")
    try:
        if args.modo == "mudo-tls":
            esperar_fim(bruta)
            return
        conexao = contexto.wrap_socket(bruta, server_side=True)
        pedido = ler_pedido(conexao)
        if pedido:
            gravar("pedido-%d.bin" % numero, pedido)
        if args.modo == "fechar":
            conexao.close()
            return
        if args.modo == "mudo":
            esperar_fim(conexao)
            return
        if args.modo == "sem-fim":
            # The body repeated without end (bounded here at 64 MiB), until
            # the client hangs up.
            linhas = [b"HTTP/1.1 %d Teste" % args.status] + [c.encode() for c in args.cabecalho]
            conexao.sendall(b"\r\n".join(linhas + [b"Connection: close"]) + b"\r\n\r\n")
            bloco = (bytes.fromhex(args.corpo) or b"x") * 4096
            enviado = 0
            while enviado < 64 * 1024 * 1024:
                conexao.sendall(bloco)
                enviado += len(bloco)
            conexao.close()
            return
        if args.modo == "gotejar":
            dados = resposta()
            inicio = dados.index(b"\r\n\r\n") + 4
            conexao.sendall(dados[:inicio])
            for i in range(inicio, len(dados)):
                time.sleep(args.atraso / 1000.0)
                conexao.sendall(dados[i:i + 1])
        else:
            time.sleep(args.atraso / 1000.0)
            conexao.sendall(resposta())
        conexao.close()
    except (OSError, ssl.SSLError):
        pass
    finally:
        bruta.close()


def main():
    global args, contador
    p = argparse.ArgumentParser()
    p.add_argument("--cert", required=True)
    p.add_argument("--chave", required=True)
    p.add_argument("--pasta", required=True)
    p.add_argument("--modo", default="responder")
    p.add_argument("--status", type=int, default=200)
    p.add_argument("--corpo", default="", help="body in hex")
    p.add_argument("--chunked", action="store_true")
    p.add_argument("--cabecalho", action="append", default=[])
    p.add_argument("--atraso", type=int, default=0, help="ms before answering (between bytes when trickling)")
    args = p.parse_args()

    contexto = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    contexto.load_cert_chain(args.cert, args.chave)

    escuta = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    escuta.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    escuta.bind(("127.0.0.1", 0))
    escuta.listen(16)
    print("PORTA %d" % escuta.getsockname()[1], flush=True)
    while True:
        bruta, _ = escuta.accept()
        with trava:
            contador += 1
            numero = contador
        threading.Thread(target=atender, args=(bruta, numero, contexto), daemon=True).start()


if __name__ == "__main__":
    try:
        main()
    except KeyboardInterrupt:
        sys.exit(0)
