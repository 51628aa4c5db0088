#!/bin/bash
# Runs a command against the kernel's real uvcvideo driver inside a small QEMU guest that
# boots Debian's own kernel. In the guest, dummy_hcd is a software USB host and device
# controller, gadgetfs lets a user-space program be the USB device, and that program (the
# USB digitizer, built with the project) is bound by uvcvideo as /dev/video0. The host's
# root file system is shared read-only over 9p with a tmpfs on top, so programs built on
# the host run in the guest unchanged.
#
#   uvc-vm.sh setup                     fetch the kernel, build the initramfs
#   uvc-vm.sh run [--] COMMAND [ARGS]   boot, run COMMAND in the guest, exit with its status
#
# Exit status 77: the guest can not be booted here (tools or kernel missing, no boot);
# the reason is on standard error.
#
# Environment:
#   UVC_VM_WORK     work folder (default ${TMPDIR:-/tmp}/kadrix-uvc-vm)
#   UVC_VM_OUT      folder shared read-write with the guest at the same path (no spaces);
#                   the device program's log lands there as device.log
#   UVC_VM_DEVICE   the USB device program and its options, started in the guest before
#                   the command; the command sees UVC_TEST_DEVICE=/dev/video0 once bound
#   UVC_VM_UDEVD    non-empty: start systemd-udevd in the guest first (hot-plug events)
#   UVC_VM_TIMEOUT  seconds before the guest is stopped (default 600)
#   UVC_VM_MEM      guest memory in MiB (default 1024); the guest always has one CPU
#   UVC_VM_ACCEL    kvm or tcg (default: kvm when /dev/kvm can be opened)
#
# Unplug and plug back inside the guest: echo 0 (then 1) > /sys/bus/usb/devices/1-1/authorized.
set -euo pipefail

WORK=${UVC_VM_WORK:-${TMPDIR:-/tmp}/kadrix-uvc-vm}
OUT=${UVC_VM_OUT:-$WORK/out}
TIMEOUT=${UVC_VM_TIMEOUT:-600}
MEM=${UVC_VM_MEM:-1024}
SKIP=77

MODULES="virtio_pci 9pnet_virtio 9p overlay dummy_hcd gadgetfs uvcvideo"

log() { echo "[uvc-vm $(date +%T)] $*" >&2; }
cannot() { log "can not boot the guest: $*"; exit $SKIP; }

check_tools() {
    local tool
    for tool in qemu-system-x86_64 cpio apt-get dpkg-deb; do
        command -v "$tool" >/dev/null || cannot "$tool is missing (scripts/deps.sh --test installs it)"
    done
    [ -x /bin/busybox ] || cannot "busybox is missing (scripts/deps.sh --test installs busybox-static)"
    [ -x /sbin/depmod ] && [ -x /sbin/modprobe ] || cannot "kmod is missing (scripts/deps.sh --test installs it)"
}

# linux-image-amd64 depends on the current ABI package (linux-image-6.1.0-NN-amd64); the
# -cloud- flavour has no USB or media modules.
kernel_package() {
    apt-cache depends linux-image-amd64 2>/dev/null | awk '/Depends: linux-image-[0-9]/ {print $2; exit}'
}

fetch_kernel() {
    local pkg
    pkg=$(kernel_package)
    [ -n "$pkg" ] || { apt-get update -qq >/dev/null 2>&1 || true; pkg=$(kernel_package); }
    [ -n "$pkg" ] || cannot "no linux-image-amd64 in the package lists"
    [ -f "$WORK/kernel/.done-$pkg" ] && return 0
    rm -rf "$WORK/kernel" "$WORK/debs"
    mkdir -p "$WORK/kernel" "$WORK/debs"
    (cd "$WORK/debs" && apt-get download -qq "$pkg" >/dev/null 2>&1) || cannot "download of $pkg failed"
    # Only the image and the module folders the guest needs.
    dpkg-deb --fsys-tarfile "$WORK"/debs/"$pkg"_*.deb | tar -x -C "$WORK/kernel" --wildcards \
        './boot/vmlinuz-*' './lib/modules/*/modules.*' './lib/modules/*/kernel/drivers/usb/*' \
        './lib/modules/*/kernel/drivers/media/*' './lib/modules/*/kernel/drivers/virtio/*' \
        './lib/modules/*/kernel/fs/*' './lib/modules/*/kernel/net/9p/*'
    rm -rf "$WORK/debs"
    touch "$WORK/kernel/.done-$pkg"
}

setup() {
    check_tools
    mkdir -p "$WORK"
    local t0=$SECONDS
    fetch_kernel
    local kver st="$WORK/initramfs-root" m ko
    kver=$(ls "$WORK/kernel/lib/modules")
    rm -rf "$st"
    mkdir -p "$st"/{bin,dev,proc,sys,tmp,run,newroot,lower,upper,share}
    cp /bin/busybox "$st/bin/busybox"
    /sbin/depmod -b "$WORK/kernel" "$kver"
    for m in $MODULES; do
        /sbin/modprobe -d "$WORK/kernel" -S "$kver" --show-depends "$m" | awk '$1 == "insmod" {print $2}'
    done | sort -u | while read -r ko; do
        mkdir -p "$st/$(dirname "${ko#"$WORK"/kernel/}")"
        cp "$ko" "$st/${ko#"$WORK"/kernel/}"
    done
    cp "$WORK/kernel/lib/modules/$kver"/modules.{order,builtin,builtin.modinfo} "$st/lib/modules/$kver/"
    /sbin/depmod -b "$st" "$kver"
    write_init > "$st/init"
    chmod +x "$st/init"
    (cd "$st" && find . -print0 | cpio --null -o -H newc --quiet) > "$WORK/initramfs.cpio.new"
    mv "$WORK/initramfs.cpio.new" "$WORK/initramfs.cpio"
    cp "$WORK/kernel/boot/vmlinuz-$kver" "$WORK/vmlinuz"
    log "kernel $kver and initramfs ready ($((SECONDS - t0)) s)"
}

# /init of the guest (busybox sh). Stage 1 loads the modules and lays the host's root under
# an overlay; switch_root makes the overlay the real root (PID 1 there, so udevd does not
# refuse to run "in a chroot") and stage 2 starts the device program and runs the command.
write_init() {
    cat <<'INIT'
#!/bin/busybox sh
/bin/busybox --install -s /bin
export PATH=/bin
mount -t proc proc /proc; mount -t sysfs sys /sys; mount -t devtmpfs dev /dev
echo "guest: init at $(cut -d' ' -f1 /proc/uptime) s"
grep -q uvc_probe /proc/cmdline && { echo "guest: accelerator works"; poweroff -f; }
for m in virtio_pci 9pnet_virtio 9p overlay dummy_hcd gadgetfs uvcvideo; do modprobe $m; done
echo "guest: modules at $(cut -d' ' -f1 /proc/uptime) s"
OUT=; for a in $(cat /proc/cmdline); do case $a in uvc_out=*) OUT=${a#uvc_out=};; esac; done
mount -t 9p -o trans=virtio,version=9p2000.L,msize=512000,cache=loose,ro hostroot /lower
mount -t tmpfs -o size=60% upper /upper; mkdir -p /upper/u /upper/w
mount -t overlay overlay -o lowerdir=/lower,upperdir=/upper/u,workdir=/upper/w /newroot
mount -t 9p -o trans=virtio,version=9p2000.L,msize=512000 out /share
mkdir -p /dev/gadget; mount -t gadgetfs gadgetfs /dev/gadget
for d in proc sys dev; do mount -o rbind /$d /newroot/$d; done
mount -t tmpfs run /newroot/run
mkdir -p "/newroot$OUT"; mount -o bind /share "/newroot$OUT"
mkdir -p /newroot/run/uvc; cp /bin/busybox /newroot/run/uvc/
exec switch_root /newroot /bin/sh "$OUT/.stage2"
INIT
}

write_stage2() {
    cat <<STAGE2
export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8
done_with() { echo \$1 > "$OUT/.guest-rc"; sync; exec /run/uvc/busybox poweroff -f; }
if [ -f "$OUT/.udevd" ]; then
    if [ -x /lib/systemd/systemd-udevd ]; then
        /lib/systemd/systemd-udevd --daemon && udevadm trigger --action=add && udevadm settle -t 30
    else echo "guest: no systemd-udevd (package udev)"; fi
fi
if [ -s "$OUT/.device.sh" ]; then
    /bin/sh "$OUT/.device.sh" > "$OUT/device.log" 2>&1 &
    i=0; while [ ! -e /dev/video0 ] && [ \$i -lt 300 ]; do sleep 0.1; i=\$((i+1)); done
    [ -e /dev/video0 ] || { echo "guest: no /dev/video0"; tail -20 "$OUT/device.log"; done_with 125; }
    echo "guest: /dev/video0 at \$(cut -d' ' -f1 /proc/uptime) s"
fi
export UVC_TEST_DEVICE=/dev/video0
echo "guest: command at \$(cut -d' ' -f1 /proc/uptime) s"
touch "$OUT/.guest-started"
/bin/sh "$OUT/.command.sh"
rc=\$?
echo "guest: done at \$(cut -d' ' -f1 /proc/uptime) s"
done_with \$rc
STAGE2
}

accel_options() {
    # A larger translation cache spares the emulator retranslating the same code.
    if [ "$1" = kvm ]; then echo "-enable-kvm -cpu host"; else echo "-accel tcg,tb-size=512"; fi
}

# KVM when it can boot the kernel: some hosts offer /dev/kvm whose guests never get past
# the kernel's decompressor. The answer is kept in the work folder.
accel() {
    local want=${UVC_VM_ACCEL:-}
    if [ -z "$want" ] && [ -f "$WORK/accel" ]; then want=$(cat "$WORK/accel"); fi
    if [ -z "$want" ]; then
        want=tcg
        if [ -r /dev/kvm ] && [ -w /dev/kvm ]; then
            # shellcheck disable=SC2046 # a list of options
            if timeout 30 qemu-system-x86_64 $(accel_options kvm) -nographic -no-reboot -m 256 -smp 1 \
                -kernel "$WORK/vmlinuz" -initrd "$WORK/initramfs.cpio" -nic none \
                -append "console=ttyS0 panic=-1 quiet loglevel=0 uvc_probe" </dev/null 2>/dev/null |
                grep -q "accelerator works"; then
                want=kvm
            else
                log "KVM does not boot the guest here: software emulation"
            fi
        fi
        echo "$want" > "$WORK/accel"
    fi
    accel_options "$want"
}

# Stops the guest when the command has not started within UVC_VM_BOOT_TIMEOUT seconds.
watch_boot() {
    local waited=0
    while [ $waited -lt "${UVC_VM_BOOT_TIMEOUT:-180}" ]; do
        sleep 1
        waited=$((waited + 1))
        [ -f "$OUT/.guest-started" ] && return 0
        [ -f "$OUT/.qemu.pid" ] && ! kill -0 "$(cat "$OUT/.qemu.pid")" 2>/dev/null && return 0
    done
    [ -f "$OUT/.qemu.pid" ] && kill "$(cat "$OUT/.qemu.pid")" 2>/dev/null || true
}

run() {
    check_tools
    local self
    self=$(realpath "${BASH_SOURCE[0]}")
    if [ ! -f "$WORK/initramfs.cpio" ] || [ "$self" -nt "$WORK/initramfs.cpio" ]; then setup; fi
    case $OUT in *' '*) cannot "UVC_VM_OUT must not contain spaces: $OUT";; esac
    mkdir -p "$OUT"
    rm -f "$OUT/.guest-rc" "$OUT/.guest-started" "$OUT/.qemu.pid"
    write_stage2 > "$OUT/.stage2"
    if [ -n "${UVC_VM_DEVICE:-}" ]; then echo "$UVC_VM_DEVICE" > "$OUT/.device.sh"; else rm -f "$OUT/.device.sh"; fi
    if [ -n "${UVC_VM_UDEVD:-}" ]; then touch "$OUT/.udevd"; else rm -f "$OUT/.udevd"; fi
    { echo "cd $(printf %q "$PWD") 2>/dev/null || cd /"; printf '%q ' "$@"; echo; } > "$OUT/.command.sh"
    local mode t0=$SECONDS rc
    mode=$(accel)
    log "booting the guest ($mode) for: $*"
    watch_boot &
    # shellcheck disable=SC2086 # mode is a list of options
    timeout "$TIMEOUT" qemu-system-x86_64 $mode -nographic -no-reboot -m "$MEM" -smp 1 -pidfile "$OUT/.qemu.pid" \
        -kernel "$WORK/vmlinuz" -initrd "$WORK/initramfs.cpio" \
        -append "console=ttyS0 panic=-1 quiet loglevel=3 mitigations=off uvc_out=$OUT" \
        -virtfs local,path=/,mount_tag=hostroot,security_model=none,readonly=on,multidevs=remap,id=hostroot \
        -virtfs local,path="$OUT",mount_tag=out,security_model=none,id=out \
        -nic none </dev/null | sed -u -e 's/\x1bc//g' -e 's/\x1b\[[0-9;?]*[a-zA-Z]//g' -e '/^\s*$/d' \
        -e '/SeaBIOS\|Booting from/d' || true
    [ "$(cat "$OUT/.guest-rc" 2>/dev/null)" != 125 ] || cannot "the USB device did not appear in the guest"
    if [ ! -f "$OUT/.guest-started" ]; then
        cannot "the guest did not reach the command ($((SECONDS - t0)) s)"
    fi
    if [ ! -f "$OUT/.guest-rc" ]; then
        log "the command did not end within $TIMEOUT s"
        return 124
    fi
    rc=$(cat "$OUT/.guest-rc")
    log "guest finished in $((SECONDS - t0)) s, command exit status $rc"
    return "$rc"
}

case "${1:-}" in
    setup) setup ;;
    run) shift; [ "${1:-}" = -- ] && shift; run "$@" ;;
    *) sed -n '2,30p' "$0"; exit 2 ;;
esac
