#!/usr/bin/env bash
# Makes a small sample store folder: nested folders, an empty one, files of
# different sizes and non-ASCII names.
set -euo pipefail
root=${1:?usage: make-sample-store.sh DIR}

mkdir -p "$root/Belgeler/2024" "$root/Müzik" "$root/Boş Klasör" "$root/Fotoğraflar"
printf 'Dosya Yöneticisi örnek deposu.\nBu dosyalar yalnızca denemek içindir.\n' > "$root/Beni Oku.txt"
printf 'Toplantı notları\n- bütçe\n- takvim\n' > "$root/Belgeler/notlar.txt"
head -c 245760 /dev/urandom > "$root/Belgeler/2024/rapor.pdf"
head -c 18432 /dev/urandom > "$root/Belgeler/2024/bütçe.xlsx"
head -c 3145728 /dev/urandom > "$root/Müzik/şarkı.mp3"
head -c 524288 /dev/urandom > "$root/Fotoğraflar/çiçek.jpg"
: > "$root/boş dosya.txt"
