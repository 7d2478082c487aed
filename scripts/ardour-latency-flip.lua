ardour { ["type"] = "dsp", name = "Latency Flip", category = "Utility", license = "MIT", author = "Sorrelin trial",
	description = "Passes its input through and reports the latency its parameter sets: Ardour's own processor for the GUI trial's comparison runs (scripts/ardour-gui-trial.sh with SORRELIN_TRIAL_PEER=1)." }

function dsp_ioconfig () return { { audio_in = 2, audio_out = 2 } } end

function dsp_params ()
	return { { ["type"] = "input", name = "Latency", min = 0, max = 200, default = 0, integer = true } }
end

local latency = 0

function dsp_latency () return latency end

function dsp_run (ins, outs, n_samples)
	latency = math.floor (CtrlPorts:array ()[1])
	for c = 1, #outs do
		if ins[c] ~= outs[c] then ARDOUR.DSP.copy_vector (outs[c], ins[c], n_samples) end
	end
end
