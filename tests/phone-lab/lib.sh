# The phone lab's shell helpers, sourced by scripts/phone-lab.sh and
# scripts/phone-lab-kernels.sh under bash, and by the guest's /init under
# BusyBox sh, whose initramfs holds it as /lab/lib.sh: plain POSIX sh, so
# that the host and the guest read the lab's lists the same way.

die() { echo "phone-lab: $*" >&2; exit 1; }

# The rows of a table whose columns are split by "|" (the scenarios, the
# kernels), from standard input: each column trimmed of blanks, the columns
# split by "|" alone; lines that are blank, or whose first column is empty
# or starts with "#", left out. One awk for the whole table: in the guest,
# under emulation, a subshell for every column would count.
lab_rows() {
  awk -F'|' -v OFS='|' '{
    for (i = 1; i <= NF; i++) gsub(/^[[:space:]]+|[[:space:]]+$/, "", $i)
    if ($1 == "" || $1 ~ /^#/) next
    print
  }'
}
