#!/usr/bin/env bash
# A Slurm node health check for vekt-render (HealthCheckProgram in slurm.conf): drains the node
# when it cannot render, whatever the job (no OpenCL device with image support, the image
# library missing), so that Slurm sends no more tasks there, and says why in the node's reason.
#
#   HealthCheckProgram=/usr/local/share/vekt/slurm/vekt-node-check.sh
#   HealthCheckInterval=300
#
# slurmd runs it as root; vekt-render is $VEKT_RENDER if set, else the one on the PATH. A node
# it drained stays drained until an administrator resumes it (scontrol update
# NodeName=NODE State=RESUME) once the fault is mended. Exit status: 0 the node can render,
# 3 it cannot (and was drained), anything else the check itself could not run.
set -uo pipefail

node="${SLURMD_NODENAME:-$(hostname -s)}"
said=$("${VEKT_RENDER:-vekt-render}" devices --check 2>&1 >/dev/null)
status=$?
((status == 0)) && exit 0
if ((status == 3)); then
  # The reason is one line of plain text.
  reason=$(printf '%s' "${said#vekt-render: }" | tr -c '[:print:]' ' ' | cut -c1-200)
  scontrol update NodeName="$node" State=DRAIN Reason="vekt-render: $reason"
  exit 3
fi
echo "vekt-node-check: vekt-render devices --check ended with status $status: $said" >&2
exit "$status"
