ardour { ["type"] = "dsp", name = "Sorrelin Capture", category = "Utility", license = "MIT", author = "Sorrelin trial",
	description = "Passes its input through and, once armed, keeps the first channel's next 2 s in shared memory for the session script (scripts/ardour-insert-trial.lua)." }

-- Shared memory: int 0 is the number of samples kept so far; the samples follow from float 1.
local length = 96000

function dsp_ioconfig () return { { audio_in = -1, audio_out = -1 } } end

function dsp_params ()
	return { { ["type"] = "input", name = "Arm", min = 0, max = 1, default = 0, toggled = true } }
end

function dsp_init (rate)
	length = math.floor (2 * rate)
	self:shmem ():allocate (1 + length)
	self:shmem ():clear ()
	self:shmem ():atomic_set_int (0, 0)
end

function dsp_run (ins, outs, n_samples)
	for c = 1, #outs do
		if ins[c] ~= outs[c] then ARDOUR.DSP.copy_vector (outs[c], ins[c], n_samples) end
	end
	if CtrlPorts:array ()[1] < 0.5 or #outs < 1 then return end

	local shmem = self:shmem ()
	local kept = shmem:atomic_get_int (0)
	local n = math.min (n_samples, length - kept)
	if n <= 0 then return end
	ARDOUR.DSP.copy_vector (shmem:to_float (1 + kept), outs[1], n)
	shmem:atomic_set_int (0, kept + n)
end
