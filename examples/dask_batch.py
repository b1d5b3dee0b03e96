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

With --roll the folder is one roll, as detint-cli --roll corrects it: the workers estimate their
pictures (the first pass), the client pools the estimates and flags the pictures unlike the roll,
and the workers correct every picture with the pool (the second pass; --roll-flagged says what a
flagged picture gets: pool, own or skip). The outputs are byte for byte those of detint-cli
additive|multiplicative --roll --out-dir OUT_DIR on the folder's files; each record carries the
picture's own estimate, distance and flag, and a last line gives the pool as detint-cli's
--json summary of the roll.

    dask_batch.py --scheduler tcp://10.0.0.1:8786 roll/ corrected/ --roll --roll-flagged own
"""

import argparse
import json
import os
import sys


def correct(task):
    """One picture on a worker: its detint-cli record, or the message of its failure."""
    import detint

    src, dst, removal, options = task
    try:
        return {"input": src, "output": dst, "record": detint.correct_file(src, dst, removal, **options)}
    except detint.Error as e:
        return {"input": src, "error": str(e)}


def estimate(task):
    """A picture's first pass of a roll on a worker: its RollEstimate, or the message of a refusal."""
    import detint

    src, dst, removal, options = task
    try:
        return detint.estimate_file(src, dst, removal, **options)
    except detint.Error as e:
        return {"input": src, "error": str(e)}


def correct_in_roll(task, pool):
    """A picture's second pass of the roll on a worker: its record and the pool in its light, or the
    message of its failure."""
    import detint

    src, dst, removal, options = task
    try:
        record, in_light = detint.correct_file(src, dst, removal, roll=pool, pool_in_light=True, **options)
        return {"input": src, "output": dst, "record": record, "in_light": in_light}
    except detint.Error as e:
        return {"input": src, "error": str(e)}


def parse_options(pairs):
    """NAME=VALUE pairs into detint.correct_file's options (a bare NAME is a switch)."""
    options = {}
    for pair in pairs:
        name, sep, value = pair.partition("=")
        options[name.replace("-", "_")] = value if sep else True
    return options


def folder_tasks(in_dir, out_dir, removal, options):
    """One task a file of in_dir, in the order of the names: (src, dst, removal, options)."""
    in_dir = os.path.abspath(in_dir)
    out_dir = os.path.abspath(out_dir)
    os.makedirs(out_dir, exist_ok=True)
    names = sorted(n for n in os.listdir(in_dir) if os.path.isfile(os.path.join(in_dir, n)))
    return [(os.path.join(in_dir, n), os.path.join(out_dir, n), removal, dict(options or {})) for n in names]


def largest_first(client, function, tasks, **kwargs):
    """function(task, **kwargs) of every task on the client's cluster, one task a picture, so that
    the scheduler hands pictures out one at a time to the workers that are free: the results in
    the order of the tasks. The largest files go first (the scheduler starts a map's tasks in the
    order given), so that no large picture starts last while the other workers have nothing left to do.
    pure=False, since a task writes a file."""

    def size(task):
        try:
            return os.path.getsize(task[0])
        except OSError:
            return 0  # the task reports what is wrong with the file

    order = sorted(range(len(tasks)), key=lambda k: -size(tasks[k]))
    futures = client.map(function, [tasks[k] for k in order], pure=False, **kwargs)
    results = [None] * len(tasks)
    for k, result in zip(order, client.gather(futures)):
        results[k] = result
    return results


def correct_folder(client, in_dir, out_dir, removal="additive", options=None):
    """Corrects every file of in_dir into out_dir on the client's cluster: one result a file, in the
    order of the names (see correct)."""
    return largest_first(client, correct, folder_tasks(in_dir, out_dir, removal, options))


def correct_roll(client, in_dir, out_dir, removal="additive", options=None, flagged="pool"):
    """Corrects the files of in_dir into out_dir as one roll on the client's cluster, as detint-cli
    --roll does: (results, pool, summary), the results one a file in the order of the names (see
    correct_in_roll), the pool (a detint.RollPool) and detint-cli's --json summary of the roll.
    When some file's options are refused, no file is corrected: every result is that error."""
    import detint

    tasks = folder_tasks(in_dir, out_dir, removal, options)
    estimates = largest_first(client, estimate, tasks)
    refused = [e for e in estimates if isinstance(e, dict)]
    if refused:
        return [{"input": t[0], "error": refused[0]["error"]} for t in tasks], None, None
    pool = detint.pool_roll(estimates, flagged=flagged)
    # The pool goes to every worker once, not with each task.
    shared = client.scatter(pool, broadcast=True)
    results = largest_first(client, correct_in_roll, tasks, pool=shared)
    reference = pool.reference()
    in_light = results[reference].get("in_light") if reference is not None else None
    for r in results:
        r.pop("in_light", None)
    return results, pool, pool.summary(in_light)


def start_client(scheduler, local):
    """A Dask client of the scheduler at the address scheduler, or of a cluster of local
    single-threaded workers started here: (client, cluster), the cluster None for a scheduler's.

    Dask is imported without what this program never uses, which takes longer to import than the
    program's own work of handing out the tasks: Jinja2 (HTML views in notebooks), the UCX transport
    (unless the scheduler is at a ucx:// address) and NumPy (Dask allocates its receive buffers with
    it when it is there at its import, bytearrays otherwise). Dask's YAML configuration is read with
    libyaml's parser, and OpenSSL reads no store of certificates for the defaults Tornado makes at
    its import (Dask's tls:// makes contexts of its own, from its configuration, later)."""
    import importlib.metadata
    import types

    unused = ["numpy", "jinja2"] + ([] if scheduler and scheduler.startswith("ucx://") else ["distributed.comm.ucx"])
    unused = [name for name in unused if name not in sys.modules]
    for name in unused:
        sys.modules[name] = None
    import yaml

    safe_load = yaml.safe_load
    yaml.safe_load = lambda stream: yaml.load(stream, Loader=getattr(yaml, "CSafeLoader", yaml.SafeLoader))
    store = os.environ.get("SSL_CERT_FILE")
    os.environ["SSL_CERT_FILE"] = os.devnull
    try:
        import dask
        from dask.distributed import Client, LocalCluster
    finally:
        yaml.safe_load = safe_load
        if store is None:
            del os.environ["SSL_CERT_FILE"]
        else:
            os.environ["SSL_CERT_FILE"] = store
        for name in unused:
            del sys.modules[name]

    # The client sends the scheduler the source of the code that submits each graph, for its
    # dashboard; finding a script's source looks at the file of every module imported.
    ignored = dask.config.get("distributed.diagnostics.computations.ignore-modules")
    dask.config.set({"distributed.diagnostics.computations.ignore-modules": ignored + ["__main__"]})

    cluster = LocalCluster(n_workers=local, threads_per_worker=1, processes=True,
                           dashboard_address=None) if local else None
    # A client tells the scheduler the version of its NumPy, and Dask warns when it is not the
    # workers': while the client connects, a stand-in that knows the installed version takes
    # NumPy's place. NumPy itself is imported if anything wants it later.
    stand_in = None
    if "numpy" in unused and "numpy" not in sys.modules:
        try:
            stand_in = types.ModuleType("numpy")
            stand_in.__version__ = importlib.metadata.version("numpy")
            sys.modules["numpy"] = stand_in
        except importlib.metadata.PackageNotFoundError:
            pass
    # Our tasks print nothing: the client does not subscribe to the workers' print and warn events,
    # messages to the scheduler that would hold the graph back by the 10 ms a client waits between
    # two batches of messages.
    handlers = Client.__dict__.get("_default_event_handlers")
    if handlers is not None:
        Client._default_event_handlers = {}
    try:
        client = Client(cluster if cluster else scheduler)
    finally:
        if handlers is not None:
            Client._default_event_handlers = handlers
        if stand_in is not None and sys.modules.get("numpy") is stand_in:
            del sys.modules["numpy"]
    return client, cluster


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    where = parser.add_mutually_exclusive_group(required=True)
    where.add_argument("--scheduler", help="the address of the cluster's scheduler (tcp://host:port)")
    where.add_argument("--local", type=int, metavar="N", help="a cluster of N single-threaded workers on this machine")
    parser.add_argument("--removal", choices=("additive", "multiplicative"), default="additive")
    parser.add_argument("--preset", help="the preset every picture is corrected with")
    parser.add_argument("--roll", action="store_true", help="correct the folder as one roll, with a pooled estimate")
    parser.add_argument("--roll-flagged", choices=("pool", "own", "skip"),
                        help="what a picture flagged as unlike the roll gets (default pool)")
    parser.add_argument("--option", action="append", default=[], metavar="NAME=VALUE",
                        help="another detint-cli option, e.g. model=srgb or clip=0.5 (repeatable)")
    parser.add_argument("in_dir")
    parser.add_argument("out_dir")
    args = parser.parse_args(argv)
    if args.roll_flagged and not args.roll:
        parser.error("--roll-flagged says what --roll does with flagged pictures")

    options = parse_options(args.option)
    if args.preset:
        options["preset"] = os.path.abspath(args.preset)
    client, cluster = start_client(args.scheduler, args.local)
    summary = None
    if args.roll:
        results, pool, summary = correct_roll(client, args.in_dir, args.out_dir, args.removal, options,
                                              args.roll_flagged or "pool")
        for warning in pool.warnings if pool else []:
            print("dask_batch.py: " + warning, file=sys.stderr)
    else:
        results = correct_folder(client, args.in_dir, args.out_dir, args.removal, options)
    if cluster:
        # The cluster of our own stops with us; a running cluster's scheduler lets the client go
        # when its connection closes at our exit.
        client.close()
        cluster.close()

    for r in results:
        print(json.dumps(r, ensure_ascii=False))
    if summary is not None:
        print(json.dumps(summary, ensure_ascii=False))
    return 1 if any("error" in r for r in results) else 0


if __name__ == "__main__":
    status = main(sys.argv[1:])
    # Every result is written: leave at once, without the interpreter's slow shutdown of Dask's
    # threads and of every module it imported.
    sys.stdout.flush()
    sys.stderr.flush()
    os._exit(status)
