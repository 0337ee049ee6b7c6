# A Firebird 3 server of its own, for fault checks and benchmarks that must
# run against a real server (forced writes on, as a shop has it) without
# disturbing any other server on the machine: its own port, configuration,
# lock folder and security database under one folder. Sourced by scripts;
# needs root (the server runs as the user "firebird").
#
#   servidor_privado_preparar DIR PORTA USUARIO SENHA   (wipes and lays out DIR)
#   servidor_privado_iniciar                            (servidor_pid: the server's pid)
#   servidor_privado_parar                              (SIGTERM, then SIGKILL)
# Databases go in DIR/db, which the server's user owns.

servidor_pid=
servidor_privado_dir=
servidor_privado_porta=

servidor_privado_aberto() { (exec 3<>"/dev/tcp/127.0.0.1/$servidor_privado_porta") 2>/dev/null; }

servidor_privado_preparar() {
  local dir=$1 porta=$2 usuario=$3 senha=$4
  local fbroot=/usr/lib/x86_64-linux-gnu/firebird/3.0
  servidor_privado_dir=$dir
  servidor_privado_porta=$porta
  if servidor_privado_aberto; then
    echo "servidor-privado: something already listens on port $porta" >&2
    return 1
  fi
  rm -rf "$dir"
  install -d -o firebird -g firebird -m 0770 "$dir" "$dir/db" "$dir/lock"
  install -d -m 0755 "$dir/root"
  for f in UDF lib plugins firebird.msg plugins.conf databases.conf fbtrace.conf; do
    ln -s "$fbroot/$f" "$dir/root/$f"
  done
  # fbintl.conf loads "$(root)/intl/fbintl", which Debian ships only as
  # libfbintl.so: without the second name no character set but NONE, ASCII
  # and UTF8 is installed.
  install -d -m 0755 "$dir/root/intl"
  ln -s "$(readlink -f "$fbroot/intl/fbintl.conf")" "$dir/root/intl/fbintl.conf"
  ln -s "$fbroot/intl/libfbintl.so" "$dir/root/intl/libfbintl.so"
  ln -s "$fbroot/intl/libfbintl.so" "$dir/root/intl/fbintl.so"
  sed -e '/^RemoteServicePort/d' -e '/^SecurityDatabase/d' /etc/firebird/3.0/firebird.conf >"$dir/root/firebird.conf"
  printf 'RemoteServicePort = %s\nSecurityDatabase = %s\n' "$porta" "$dir/security3.fdb" >>"$dir/root/firebird.conf"
  install -o firebird -g firebird -m 0660 /var/lib/firebird/3.0/system/security3.fdb "$dir/security3.fdb"
  printf "create or alter user %s password '%s'; commit;\n" "$usuario" "$senha" |
    FIREBIRD=$dir/root FIREBIRD_LOCK=$dir/lock setpriv --reuid=firebird --regid=firebird --init-groups \
      isql-fb -q -user SYSDBA "$dir/security3.fdb" >/dev/null
}

servidor_privado_iniciar() {
  local dir=$servidor_privado_dir
  FIREBIRD=$dir/root FIREBIRD_LOCK=$dir/lock setpriv --reuid=firebird --regid=firebird --init-groups \
    /usr/sbin/firebird </dev/null >>"$dir/servidor.log" 2>&1 &
  servidor_pid=$!
  for _ in $(seq 400); do servidor_privado_aberto && return 0; sleep 0.05; done
  echo "servidor-privado: the server did not start" >&2
  cat "$dir/servidor.log" >&2
  return 1
}

servidor_privado_parar() {
  if [ -n "$servidor_pid" ] && kill -0 "$servidor_pid" 2>/dev/null; then
    kill -TERM "$servidor_pid" 2>/dev/null || true
    for _ in $(seq 200); do kill -0 "$servidor_pid" 2>/dev/null || break; sleep 0.05; done
    kill -KILL "$servidor_pid" 2>/dev/null || true
  fi
  servidor_pid=
}
