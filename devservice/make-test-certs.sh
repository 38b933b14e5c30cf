#!/usr/bin/env bash
# Makes the local service's test certificates in <folder> with the openssl command. Nothing made here
# is ever committed; the build runs this into its own tree.
#
#   ca.crt               the test CA that the program and the tests trust through a setting
#   server.crt/.key      localhost and 127.0.0.1, issued by the test CA
#   other.crt/.key       "other.invalid" only, issued by the test CA (a name the client never asks for)
#   unknown-ca.crt       a second CA that nothing trusts
#   unknown.crt/.key     localhost and 127.0.0.1, issued by the second CA
#   expired.crt/.key     localhost and 127.0.0.1, issued by the test CA, valid only during 2020
set -euo pipefail
out=${1:?usage: make-test-certs.sh <folder>}
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat >"$work/openssl.cnf" <<'CNF'
[req]
distinguished_name = dn
prompt = no
[dn]
CN = placeholder
[ca_ext]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
[leaf_ext]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature, keyEncipherment
extendedKeyUsage = serverAuth
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
subjectAltName = $ENV::QV_SAN
[ca]
default_ca = test_ca
[test_ca]
database = $ENV::QV_CA_DIR/index.txt
new_certs_dir = $ENV::QV_CA_DIR
serial = $ENV::QV_CA_DIR/serial
default_md = sha256
policy = any_name
[any_name]
commonName = supplied
CNF

export QV_SAN="DNS:unused"
export QV_CA_DIR="$work/ca-db"
newkey() { openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$1" 2>/dev/null; }

# ca <name> <common name>
ca() {
  newkey "$work/$1.key"
  openssl req -config "$work/openssl.cnf" -new -x509 -key "$work/$1.key" -subj "/CN=$2" -days 3650 \
    -extensions ca_ext -out "$work/$1.crt"
}

# leaf <name> <issuer> <common name> <subject alternative names>
leaf() {
  newkey "$work/$1.key"
  openssl req -config "$work/openssl.cnf" -new -key "$work/$1.key" -subj "/CN=$3" -out "$work/$1.csr"
  QV_SAN="$4" openssl x509 -req -in "$work/$1.csr" -CA "$work/$2.crt" -CAkey "$work/$2.key" -CAcreateserial \
    -days 825 -extfile "$work/openssl.cnf" -extensions leaf_ext -out "$work/$1.crt" 2>/dev/null
}

# expired <name> <issuer> <common name> <subject alternative names>: a leaf whose validity has ended
expired() {
  newkey "$work/$1.key"
  openssl req -config "$work/openssl.cnf" -new -key "$work/$1.key" -subj "/CN=$3" -out "$work/$1.csr"
  mkdir -p "$QV_CA_DIR"
  : >"$QV_CA_DIR/index.txt"
  echo 1000 >"$QV_CA_DIR/serial"
  QV_SAN="$4" openssl ca -batch -config "$work/openssl.cnf" -cert "$work/$2.crt" \
    -keyfile "$work/$2.key" -in "$work/$1.csr" -out "$work/$1.crt" -startdate 20200101000000Z \
    -enddate 20201231000000Z -extensions leaf_ext -notext 2>/dev/null
}

ca ca "QV devservice test CA"
ca unknown-ca "QV devservice untrusted CA"
leaf server ca localhost "DNS:localhost,IP:127.0.0.1"
leaf other ca other.invalid "DNS:other.invalid"
leaf unknown unknown-ca localhost "DNS:localhost,IP:127.0.0.1"
expired expired ca localhost "DNS:localhost,IP:127.0.0.1"

for f in ca.crt unknown-ca.crt server.crt server.key other.crt other.key unknown.crt unknown.key expired.crt \
  expired.key; do
  cp "$work/$f" "$out/$f"
done
chmod 600 "$out"/*.key
