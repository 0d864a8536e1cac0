#!/bin/sh
# Installing Tessarin offers it for folders and files but takes over no default: the install adds
# no mimeapps.list, and a desktop whose mimeapps.list names a file manager for folders keeps it.
# Usage: defaults-kept.sh BUILD_FOLDER APP_ID
set -eu
build=$1
app_id=$2
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT

cmake --install "$build" --prefix "$root/usr" >/dev/null
defaults=$(find "$root" -name 'mimeapps.list' -o -name '*-mimeapps.list' -o -name defaults.list)
if [ -n "$defaults" ]; then
    echo "the install names default applications: $defaults" >&2
    exit 1
fi

# A desktop of its own, with GNOME's file manager as the default for folders. Its name sorts after
# Tessarin's, so that without the default Tessarin would come first; xdg-mime passes over entries
# whose program is not found, so it names a program that exists.
applications="$root/usr/share/applications"
file_manager=org.gnome.Nautilus.desktop
cat >"$applications/$file_manager" <<'ENTRY'
[Desktop Entry]
Type=Application
Name=Files
Exec=true %U
MimeType=inode/directory;
ENTRY
mkdir -p "$root/config"
printf '[Default Applications]\ninode/directory=%s\n' "$file_manager" >"$root/config/mimeapps.list"
update-desktop-database "$applications"
unset XDG_CURRENT_DESKTOP XDG_SESSION_DESKTOP DESKTOP_SESSION KDE_FULL_SESSION GNOME_DESKTOP_SESSION_ID
export PATH="$root/usr/bin:$PATH" HOME="$root/home" XDG_CONFIG_HOME="$root/config" XDG_CONFIG_DIRS="$root/etc/xdg" \
    XDG_DATA_HOME="$root/home/.local/share" XDG_DATA_DIRS="$root/usr/share"

# Offered for both kinds...
for type in inode/directory application/octet-stream; do
    grep -q "^$type=.*$app_id\.desktop" "$applications/mimeinfo.cache" || {
        echo "$app_id is not offered for $type" >&2
        exit 1
    }
done
# ...and the default for folders stays.
default=$(xdg-mime query default inode/directory)
if [ "$default" != "$file_manager" ]; then
    echo "the default for folders became '$default'" >&2
    exit 1
fi
