#!/usr/bin/env python3
"""The backup program against Info-ZIP on the demo practice: backup (with and without a
password) against zip -r -9 and against pigz -9 on every core (of a tar of the folder),
restore against unzip. Each side runs as a child process; the
best wall time of three runs and the largest peak memory are reported, with the ratio
ours / Info-ZIP. Run it at two sizes to see whether memory grows with the archive.

  bench/vaultix/vaultix_bench.py --build build/bench [--patients 100000] [--documents 20000]
                                 [--scans SHARE] [--practice FOLDER] [--work FOLDER]

The practice is FOLDER when given, else the demo practice that SkDemo builds (when the build
has it), else synthetic tables of the same sizes; the documents are added to its SkwData. --scans 0.25 then adds scanned papers (data that does
not compress, as JPEG scans do not) until they are that share of the folder's bytes.
"""
import argparse
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time

PASSWORD = "Secret27"
WORDS = ("patient reports pain in the left knee since March follow up in two weeks x-ray "
         "shows no fracture therapy prescribed insurance claim letter").split()


def child(argv, cwd=None):
    """Wall seconds, peak MB and success of one child process."""
    start = time.monotonic()
    process = subprocess.Popen(argv, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(process.pid, 0)
    seconds = time.monotonic() - start
    process.returncode = os.waitstatus_to_exitcode(status)
    error = process.stderr.read().decode(errors="replace").strip()
    process.stderr.close()
    if process.returncode != 0:
        print("  %s failed (%d): %s" % (os.path.basename(argv[0]), process.returncode, error))
    return seconds, usage.ru_maxrss / 1024.0, process.returncode == 0


def best(argv, cwd=None, before=None):
    runs = []
    for _ in range(3):
        if before:
            before()
        runs.append(child(argv, cwd))
    return min(r[0] for r in runs), max(r[1] for r in runs), all(r[2] for r in runs)


def report(what, ours, peer):
    print("%-26s %8.2f s %8.2f s %7.2f %9.1f MB %9.1f MB%s" % (
        what, ours[0], peer[0], ours[0] / peer[0], ours[1], peer[1],
        "" if ours[2] and peer[2] else "  (a side failed)"))


def documents(folder, count, seed):
    rng = random.Random(seed)
    categories = ["Letter", "Document", "Narrativ", "Notes", "Template"]
    for category in categories:
        os.makedirs(os.path.join(folder, "SkwData", category), exist_ok=True)
    for i in range(count):
        words = [rng.choice(WORDS) for _ in range(300 + rng.randrange(600))]
        body = "".join(w + ("\\par\n" if n % 12 == 11 else " ") for n, w in enumerate(words))
        text = "{\\rtf1\\ansi{\\fonttbl{\\f0 Times New Roman;}}\\f0\\fs24 " + body + "}"
        name = os.path.join(folder, "SkwData", rng.choice(categories), "doc%d.skd" % i)
        with open(name, "w", encoding="cp1252") as out:
            out.write(text)


def tables(folder, patients, seed):
    """Fixed-width records with names, numbers and dates, compressible as real tables are."""
    rng = random.Random(seed)
    names = "Smith Jones Garcia Miller Davis Lopez Wilson Moore Taylor Thomas Lee Walker".split()
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "zvpat.adt"), "wb") as out:
        for i in range(patients):
            out.write(("%-10d%-30s%-30s%-40s%-20s%-12s%-10d" % (
                i, rng.choice(names), rng.choice(names), "123 Main Street", "Springfield",
                "555-0100", rng.randrange(100000))).ljust(256).encode())
    with open(os.path.join(folder, "zvtrn.adt"), "wb") as out:
        for i in range(patients * 2):
            out.write(("%-10d%-10d%-12d%-10s" % (i, i // 2, rng.randrange(1000000), "99213"))
                      .ljust(128).encode())


def scans(folder, share, seed):
    """Files that deflate cannot shrink, 0.5 to 4 MB each, until they are share of the bytes."""
    rng = random.Random(seed)
    size = folder_size(folder)
    wanted = int(size * share / (1 - share))
    target = os.path.join(folder, "SkwData", "Document")
    os.makedirs(target, exist_ok=True)
    n = 0
    while wanted > 0:
        length = min(wanted, rng.randrange(500000, 4000000))
        with open(os.path.join(target, "scan%d.jpg" % n), "wb") as out:
            out.write(rng.randbytes(length))
        wanted -= length
        n += 1


def folder_size(folder):
    return sum(os.path.getsize(os.path.join(d, f)) for d, _, fs in os.walk(folder) for f in fs)


def fresh(folder):
    def make():
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
    return make


def removed(path):
    return lambda: os.path.exists(path) and os.remove(path)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build/bench")
    parser.add_argument("--patients", type=int, default=100000)
    parser.add_argument("--documents", type=int, default=20000)
    parser.add_argument("--scans", type=float, default=0.0,
                        help="share of the folder's bytes in scans that do not compress")
    parser.add_argument("--practice", help="an existing practice folder to back up")
    parser.add_argument("--work", help="folder for the practice and archives (default: temporary)")
    options = parser.parse_args()
    build = os.path.abspath(options.build)
    vaultix = os.path.join(build, "bin", "Vaultix")
    demo = os.path.join(build, "bin", "SkDemo")
    restore = os.path.join(build, "bench", "vaultix_restore_child")
    for program in (vaultix, restore):
        if not os.access(program, os.X_OK):
            sys.exit("missing %s: build the targets Vaultix and vaultix_restore_child" % program)

    temporary = None if options.work else tempfile.TemporaryDirectory()
    work = os.path.abspath(options.work or temporary.name)
    os.environ["XDG_CONFIG_HOME"] = os.path.join(work, "config")
    os.environ["QT_QPA_PLATFORM"] = "offscreen"
    if options.practice:
        practice = os.path.abspath(options.practice)
    elif os.access(demo, os.X_OK):
        print("Building the demo practice of %d patients in %s" % (options.patients, work))
        root = os.path.join(work, "root")
        subprocess.run([demo, "--program-folder", work, "--root", root, "--patients",
                        str(options.patients), "--no-remember"], check=True,
                       stdout=subprocess.DEVNULL)
        practice = os.path.join(root, sorted(
            d for d in os.listdir(root) if os.path.isfile(os.path.join(root, d, "zvpat.adt")))[0])
    else:
        print("No SkDemo in the build: synthetic tables of %d patients in %s"
              % (options.patients, work))
        practice = os.path.join(work, "practice")
        tables(practice, options.patients, 27)
    print("Adding %d documents" % options.documents)
    documents(practice, options.documents, 27)
    if options.scans > 0:
        scans(practice, options.scans, 27)
    print("practice folder: %.1f MB" % (folder_size(practice) / 1e6))

    out = os.path.join(work, "out") + "/"
    os.makedirs(out, exist_ok=True)
    ours = os.path.join(out, "zv" + time.strftime("%m-%d-%Y") + ".qzv")
    ours_pw = os.path.join(work, "ours-pw.qzv")
    peer = os.path.join(work, "peer.zip")
    peer_pw = os.path.join(work, "peer-pw.zip")
    peer_gz = os.path.join(work, "peer.tar.gz")

    print("%-26s %10s %10s %7s %12s %12s" % ("", "ours", "Info-ZIP", "ratio", "ours peak", "peer peak"))
    # A child's peak memory counts from the size of this process, which it starts as.
    report("(start-up baseline)", best(["true"]), best(["true"]))
    report("backup, level 9",
           best([vaultix, practice, "AUTOIGNORE", out], before=removed(ours)),
           best(["zip", "-q", "-r", "-9", peer, "."], cwd=practice, before=removed(peer)))
    if shutil.which("pigz"):
        # pigz packs one stream, so it gets the folder as a tar; its -p is every core, as ours.
        threads = str(os.cpu_count())
        report("backup, level 9 / pigz -9",
               best([vaultix, practice, "AUTOIGNORE", out], before=removed(ours)),
               best(["sh", "-c", 'tar -cf - . | pigz -9 -p %s > "%s"' % (threads, peer_gz)],
                    cwd=practice))
    else:
        print("(no pigz: its row left out)")
    backup_pw = best([vaultix, practice, "AUTOIGNORE", out, PASSWORD], before=removed(ours))
    shutil.move(ours, ours_pw)
    report("backup, level 9, password", backup_pw,
           best(["zip", "-q", "-r", "-9", "-P", PASSWORD, peer_pw, "."], cwd=practice,
                before=removed(peer_pw)))
    subprocess.run([vaultix, practice, "AUTOIGNORE", out], check=True)

    target, peer_target = os.path.join(work, "restored"), os.path.join(work, "unzipped")
    report("restore",
           best([restore, ours, target], before=fresh(target)),
           best(["unzip", "-qq", peer, "-d", peer_target], before=fresh(peer_target)))
    report("restore over the same files",
           best([restore, ours, target]),
           best(["unzip", "-qq", "-o", peer, "-d", peer_target]))
    report("restore, password",
           best([restore, ours_pw, target, PASSWORD], before=fresh(target)),
           best(["unzip", "-qq", "-P", PASSWORD, peer_pw, "-d", peer_target],
                before=fresh(peer_target)))
    same = subprocess.run(["diff", "-rq", practice, target], stdout=subprocess.DEVNULL).returncode == 0
    print("restored folder equals the practice: %s" % ("yes" if same else "NO"))
    print("archive sizes: ours %d bytes, Info-ZIP %d bytes (%.2f%%)" % (
        os.path.getsize(ours), os.path.getsize(peer),
        100.0 * (os.path.getsize(ours) - os.path.getsize(peer)) / os.path.getsize(peer)))


if __name__ == "__main__":
    main()
