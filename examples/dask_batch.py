#!/usr/bin/env python3
"""Corrects every picture of a folder on a Dask distributed cluster.

Each picture is one task; the worker that takes it runs detint's own correction of the file
(detint.correct_file), so every output is byte for byte what detint-cli writes for it, and is
written into OUT_DIR under the picture's own name, as detint-cli --out-dir names it. The folders
must be reachable by the workers under the same paths (a shared folder, or one machine).

    dask_batch.py --scheduler tcp://10.0.0.1:8786 IN_DIR OUT_DIR --preset cast.preset
    dask_batch.py --local 4 IN_DIR OUT_DIR --removal multiplicative --option white=230,220,200

With --preset every picture is corrected with the estimate the preset holds (made once, with
detint-cli --save-preset on a reference picture); without, each picture with its own points. The
results, detint-cli's --json record of each picture or its error, are printed one JSON line each,
in the order of the file names; the exit status is 1 when any picture failed, 0 otherwise.
"""

import argparse
import json
import os
import sys

from dask.distributed import Client, LocalCluster


def correct(task):
    """One picture on a worker: its detint-cli record, or the message of its failure."""
    import detint

    src, dst, removal, options = task
    try:
        return {"input": src, "output": dst, "record": detint.correct_file(src, dst, removal, **options)}
    except detint.Error as e:
        return {"input": src, "error": str(e)}


def parse_options(pairs):
    """NAME=VALUE pairs into detint.correct_file's options (a bare NAME is a switch)."""
    options = {}
    for pair in pairs:
        name, sep, value = pair.partition("=")
        options[name.replace("-", "_")] = value if sep else True
    return options


def correct_folder(client, in_dir, out_dir, removal="additive", options=None):
    """Corrects every file of in_dir into out_dir on the client's cluster: one result a file, in the
    order of the names (see correct)."""
    in_dir = os.path.abspath(in_dir)
    out_dir = os.path.abspath(out_dir)
    os.makedirs(out_dir, exist_ok=True)
    names = sorted(n for n in os.listdir(in_dir) if os.path.isfile(os.path.join(in_dir, n)))
    tasks = [(os.path.join(in_dir, n), os.path.join(out_dir, n), removal, dict(options or {})) for n in names]
    # One task a picture, so that the scheduler hands pictures out one at a time to the workers
    # that are free; pure=False, since a task writes a file.
    return client.gather(client.map(correct, tasks, pure=False))


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    where = parser.add_mutually_exclusive_group(required=True)
    where.add_argument("--scheduler", help="the address of the cluster's scheduler (tcp://host:port)")
    where.add_argument("--local", type=int, metavar="N", help="a cluster of N single-threaded workers on this machine")
    parser.add_argument("--removal", choices=("additive", "multiplicative"), default="additive")
    parser.add_argument("--preset", help="the preset every picture is corrected with")
    parser.add_argument("--option", action="append", default=[], metavar="NAME=VALUE",
                        help="another detint-cli option, e.g. model=srgb or clip=0.5 (repeatable)")
    parser.add_argument("in_dir")
    parser.add_argument("out_dir")
    args = parser.parse_args(argv)

    options = parse_options(args.option)
    if args.preset:
        options["preset"] = os.path.abspath(args.preset)
    cluster = LocalCluster(n_workers=args.local, threads_per_worker=1, processes=True,
                           dashboard_address=None) if args.local else None
    with Client(cluster if cluster else args.scheduler) as client:
        results = correct_folder(client, args.in_dir, args.out_dir, args.removal, options)
    if cluster:
        cluster.close()

    for r in results:
        print(json.dumps(r, ensure_ascii=False))
    return 1 if any("error" in r for r in results) else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
